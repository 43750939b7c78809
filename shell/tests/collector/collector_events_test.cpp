/*
 * Tests how host::dispatch_collector_event routes collector events to sidebar pages, using the
 * routed fixture's sidebar-42 and sidebar-7, a fake collector peer and a counter of dropped
 * messages. An event is an object with a string type and a payload; unknown types are ignored
 * without counting a drop. Recognition events are checked field by field against the entry and the
 * collector snapshot, and an epoch the snapshot lacks costs one /local/state read before delivery
 * or drop. Draft and media phases go to the requesting page and end the pending request on
 * terminal phases, auth expiry clears the token only for the held generation and tells every page,
 * and upgrade state is broadcast.
 */
#include "host/link/collector_events.hpp"
#include "host/link/recognition_routing.hpp"
#include "routing_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using routing_test::Json;

struct CollectorEvents : routing_test::Routed {
  void dispatch(const Json& event) { host::dispatch_collector_event(app->app, runtime, event); }
  void dispatch(const std::string& type, const Json& payload) {
    // Wraps a payload in the seq, type and payload shape of a collector event.
    dispatch(Json{{"seq", 1}, {"type", type}, {"payload", payload}});
  }
  // Counts snapshot refreshes, one per request the peer received on /local/state.
  std::size_t state_reads() const { return peer.requests_to("/local/state").size(); }
  std::size_t messages() const {
    return received("sidebar-42").size() + received("sidebar-7").size();
  }
};

TEST_F(CollectorEvents, UnknownOrMissingTypesDoNothing) {
  const auto before = dropped();
  // Types match exactly, case and trailing space included, and must be strings; a non-object event
  // is ignored too.
  for (const auto& event : {Json::parse(R"({"type":"Recognize.succeeded","payload":{}})"),
                            Json::parse(R"({"type":"recognize.succeeded "})"),
                            Json::parse(R"({"type":5,"payload":{"hwnd":4200}})"),
                            Json::parse(R"({"payload":{"reqId":"r1"}})"), Json::parse("[]")}) {
    dispatch(event);
  }
  EXPECT_EQ(messages(), 0u);
  // Ignored events are not counted as drops, unlike rejected recognition events.
  EXPECT_EQ(dropped(), before);
}

TEST_F(CollectorEvents, RecognitionChecks) {
  const Json good = Json::parse(
      R"({"hwnd":4200,"pid":42,"seq":5,"recognitionEpoch":"e1","account":" Wxid_A_9F9F "})");
  auto with = [&](const char* name, Json value) {
    auto payload = good;
    payload[name] = std::move(value);
    return payload;
  };
  auto without = [&](const char* name) {
    auto payload = good;
    payload.erase(name);
    return payload;
  };
  struct Case {
    const char* what;
    Json payload;
    bool delivered;
    std::size_t refreshes;
  };
  // Only an epoch the snapshot lacks reads state again, once, before the event is dropped; the
  // other rejections read nothing.
  const Case cases[] = {
      {"delivered: the account matches only after normalising", good, true, 0},
      {"hwnd 0", with("hwnd", 0), false, 0},
      {"hwnd negative", with("hwnd", -4200), false, 0},
      {"hwnd a fraction", with("hwnd", 4200.5), false, 0},
      {"hwnd a text", with("hwnd", "4200"), false, 0},
      {"no epoch", without("recognitionEpoch"), false, 0},
      {"empty epoch", with("recognitionEpoch", ""), false, 0},
      {"epoch unknown to the collector too", with("recognitionEpoch", "e9"), false, 1},
      {"another process's window", with("pid", 7), false, 0},
      {"pid beyond 32 bits", with("pid", 4294967338), false, 0},
      {"seq 0", with("seq", 0), false, 0},
      {"no account", without("account"), false, 0},
      {"account bound to another process", with("account", "wxid_b"), false, 0},
  };
  for (const auto& [what, payload, delivered, refreshes] : cases) {
    const auto reads = state_reads();
    const auto was_dropped = dropped();
    const auto was_sent = received("sidebar-42").size();
    dispatch("recognize.succeeded", payload);
    // Each event is either delivered once to sidebar-42 or counted as exactly one drop, never
    // both.
    EXPECT_EQ(received("sidebar-42").size() - was_sent, delivered ? 1u : 0u) << what;
    EXPECT_EQ(dropped() - was_dropped, delivered ? 0u : 1u) << what;
    EXPECT_EQ(state_reads() - reads, refreshes) << what;
  }
  const auto first = received("sidebar-42").at(0);
  EXPECT_EQ(first["type"], "toolbar.recognition");
  // The page receives the payload unchanged, its unnormalised account included.
  EXPECT_EQ(first["payload"], good);
  EXPECT_TRUE(received("sidebar-7").empty());
}

TEST_F(CollectorEvents, AnEpochTheSnapshotLacksIsDeliveredAfterOneRefresh) {
  // The peer now holds epoch e2 for window 4200, so the single refresh finds it and the event
  // passes.
  peer.set_recognize(Json{{"4200", recognition_record(4200, 42, "wxid_a", "e2")}});
  const auto reads = state_reads();
  dispatch("recognize.started", Json{{"hwnd", 4200},
                                     {"pid", 42},
                                     {"seq", 1},
                                     {"recognitionEpoch", "e2"},
                                     {"account", "wxid_a"}});
  EXPECT_EQ(state_reads() - reads, 1u);
  EXPECT_EQ(received_of("sidebar-42", "toolbar.recognition").size(), 1u);
}

TEST_F(CollectorEvents, RecognitionNeedsTheEntryAndAnUnstaleSnapshotToAgree) {
  const Json payload =
      Json::parse(R"({"hwnd":700,"pid":7,"seq":1,"recognitionEpoch":"e1","account":"wxid_b"})");
  const auto was_dropped = dropped();

  // The entry's account disagrees with the event, so it is dropped; the account is restored for
  // the next step.
  shell_state->sidebars.update("sidebar-7", [&](shell::SidebarEntry& e) { e.wxid = "wxid_c"; });
  dispatch("recognize.failed", payload);
  shell_state->sidebars.update("sidebar-7", [&](shell::SidebarEntry& e) { e.wxid = "wxid_b"; });

  auto stale = host_state->link().collector_snapshot();
  stale.bindings_stale = true;
  // Stale bindings in the stored snapshot drop the event although the entry agrees again; the flag
  // is cleared straight after.
  host_state->link().store_snapshot(stale);
  dispatch("recognize.failed", payload);
  stale.bindings_stale = false;
  host_state->link().store_snapshot(stale);

  add_entry("sidebar-9", 9, 900, "wxid_c");
  peer.bind(9, "wxid_c");
  peer.set_recognize(Json{{"900", recognition_record(900, 9, "wxid_c", "e1")}});
  // An event for sidebar-9, added with add_entry and bound on the peer with epoch e1, is dropped
  // too.
  dispatch(
      "recognize.failed",
      Json::parse(R"({"hwnd":900,"pid":9,"seq":1,"recognitionEpoch":"e1","account":"wxid_c"})"));

  shell_state->sidebars.poison_entries();
  dispatch("recognize.failed", payload);

  // One drop per dispatched event, and sidebar-7 receives nothing.
  EXPECT_EQ(dropped() - was_dropped, 4u);
  EXPECT_TRUE(received("sidebar-7").empty());
}

TEST_F(CollectorEvents, SameWindowOfAnotherProcessStopsAtTheFirstEntry) {
  // "sidebar-1" comes first in label order and follows window 700 too, for process 8.
  add_sidebar("sidebar-1", 8, 700, "wxid_b");
  const auto find = [&](shell::WindowHandle hwnd, std::uint32_t pid) {
    return shell_state->sidebars.find_by_target(hwnd, pid).value();
  };
  // The search stops at sidebar-1, the first entry following window 700, so its process mismatch
  // yields nothing rather than sidebar-7; pid 0 matches nothing.
  EXPECT_EQ(find(700, 7), std::nullopt);
  EXPECT_EQ(find(4200, 42), (shell::SidebarTarget{"sidebar-42", "wxid_a", 4200, 42}));
  EXPECT_EQ(find(4200, 0), std::nullopt);
}

TEST_F(CollectorEvents, DraftPhasesEndTheRequestOnReadyOrFailed) {
  host_state->link().add_pending_request("r1", "sidebar-42", "draftgen", 3);
  const Json progress{{"reqId", "r1"}, {"phase", "generating"}, {"detail", {{"n", 1}}}};
  const Json ready{{"reqId", "r1"}, {"phase", "ready"}, {"detail", {{"text", "hi"}}}};
  dispatch("draftgen.phase", progress);
  EXPECT_TRUE(host_state->link().find_pending_request("r1"));
  dispatch("draftgen.phase", ready);
  EXPECT_FALSE(host_state->link().find_pending_request("r1"));
  // A repeated ready after the request ended is not forwarded, so the page sees progress and ready
  // once each.
  dispatch("draftgen.phase", ready);
  EXPECT_EQ(received_of("sidebar-42", "toolbar.draftGen.phase"),
            (std::vector<Json>{progress, ready}));

  host_state->link().add_pending_request("r2", "sidebar-42", "draftgen", 3);
  dispatch("draftgen.phase", Json{{"reqId", "r2"}, {"phase", "failed"}});
  EXPECT_FALSE(host_state->link().find_pending_request("r2"));

  host_state->link().add_pending_request("r3", "sidebar-gone", "draftgen", 3);
  auto orphan = progress;
  orphan["reqId"] = "r3";
  dispatch("draftgen.phase", orphan);
  // A request whose label has no sidebar is removed on its first phase.
  EXPECT_FALSE(host_state->link().find_pending_request("r3")) << "a request of a page that is gone";
  EXPECT_TRUE(received("sidebar-7").empty());
}

TEST_F(CollectorEvents, MediaResultsAreDeferredOnlyByTrue) {
  host_state->link().add_pending_request("m1", "sidebar-7", "media", 3);
  // For a media request a phase is forwarded as media_ready; only a boolean true deferred keeps it
  // pending.
  dispatch("draftgen.phase",
           Json{{"reqId", "m1"}, {"phase", "generating"}, {"detail", {{"deferred", true}}}});
  EXPECT_TRUE(host_state->link().find_pending_request("m1"));
  // The text "true" does not defer, so this result ends the request while the detail is passed on
  // as sent.
  dispatch("media.ready", Json{{"reqId", "m1"}, {"detail", {{"deferred", "true"}, {"url", "u"}}}});
  EXPECT_FALSE(host_state->link().find_pending_request("m1"));

  host_state->link().add_pending_request("m2", "sidebar-7", "media", 3);
  // Without a detail the request also ends, and the page receives a null detail.
  dispatch("media.ready", Json{{"reqId", "m2"}});
  EXPECT_FALSE(host_state->link().find_pending_request("m2"));

  EXPECT_EQ(
      received_of("sidebar-7", "toolbar.draftGen.phase"),
      (std::vector<Json>{
          Json::parse(R"({"reqId":"m1","phase":"media_ready","detail":{"deferred":true}})"),
          Json::parse(
              R"({"reqId":"m1","phase":"media_ready","detail":{"deferred":"true","url":"u"}})"),
          Json::parse(R"({"reqId":"m2","phase":"media_ready","detail":null})")}));
}

TEST_F(CollectorEvents, AuthExpiryClearsOnlyTheHeldGeneration) {
  ASSERT_TRUE(host_state->credentials().store("tok", nullptr, 9));
  // The held generation is 9, not 7, so the token survives and no page is told.
  dispatch("auth.expired", Json{{"previous_generation", 7}, {"generation", 8}});
  EXPECT_EQ(host_state->credentials().current_token(), "tok");
  EXPECT_EQ(messages(), 0u);

  ASSERT_TRUE(host_state->credentials().store("tok", nullptr, 9));
  revoke_credential(host_state->credentials(), host_state->streams(), 6);
  ASSERT_TRUE(host_state->credentials().store("tok", nullptr, 7));
  // Now the held generation is 7, so the token is cleared, the generation becomes 8 and every page
  // gets the expired state.
  dispatch("auth.expired", Json{{"previous_generation", 7}, {"generation", 8}});
  EXPECT_EQ(host_state->credentials().current_token(), std::nullopt);
  EXPECT_EQ(host_state->credentials().generation(), 8);

  ASSERT_TRUE(host_state->credentials().store("tok2", nullptr, 10));
  // Fields that are not integers still clear the token, and the pages are told -1 for both
  // generations.
  dispatch("auth.expired", Json{{"previous_generation", 3.0}, {"generation", "11"}});
  EXPECT_EQ(host_state->credentials().current_token(), std::nullopt);

  for (const auto* label : {"sidebar-42", "sidebar-7"}) {
    EXPECT_EQ(received_of(label, "toolbar.authState"),
              (std::vector<Json>{
                  Json{{"state", "expired"}, {"generation", 8}, {"previous_generation", 7}},
                  Json{{"state", "expired"}, {"generation", -1}, {"previous_generation", -1}}}))
        << label;
  }
}

TEST_F(CollectorEvents, UpgradeStateGoesToEverySidebar) {
  // An event without a payload is broadcast with a null payload.
  dispatch(Json{{"type", "upgrade.state"}});
  dispatch("upgrade.state", Json{{"state", "downloading"}, {"progress", 0.5}});
  for (const auto* label : {"sidebar-42", "sidebar-7"}) {
    EXPECT_EQ(received_of(label, "toolbar.upgradeState"),
              (std::vector<Json>{nullptr, Json{{"state", "downloading"}, {"progress", 0.5}}}));
  }
  // Once entries are poisoned the broadcast reaches no page, so the count stays at two.
  shell_state->sidebars.poison_entries();
  dispatch("upgrade.state", Json{});
  EXPECT_EQ(received_of("sidebar-7", "toolbar.upgradeState").size(), 2u);
}

} // namespace
