/*
 * Tests handle_feed_reset, which runs when the collector's feed reports a reset. Each pending
 * request ends with an interrupted outcome on its sidebar, a cancel goes to the collector for each
 * lost request whose sidebar has a target window, and recognitions the collector holds are sent
 * again through the same routing check as live ones. resent_recognition, which builds those
 * payloads from a key and a record, is tested alone. A full events cycle with shell_feed_steps
 * then checks restart, reset and live events together. Fixtures come from routing_test::Routed,
 * which supplies the app, the peer and the received helpers.
 */
#include "host/link/events_thread.hpp"
#include "host/link/feed_reset.hpp"
#include "routing_fixture.hpp"
#include "test_runtime.hpp"

#include <gtest/gtest.h>

namespace {

using routing_test::Json;

TEST(ResentRecognition, KeyAndMembers) {
  const Json record = Json::parse(
      R"({"state":"ok","wxid":"w","seq":2,"recognitionEpoch":"e","pid":7,"account":null})");
  // The key becomes hwnd, a leading "+" is accepted, "ok" becomes "succeeded", and the other
  // members are kept. A null account still counts as present.
  const auto payload = host::resent_recognition("+700", record);
  ASSERT_TRUE(payload);
  EXPECT_EQ(payload->dump(), R"({"account":null,"hwnd":700,"pid":7,"recognitionEpoch":"e","seq":2,)"
                             R"("state":"succeeded","wxid":"w"})");
  EXPECT_EQ((*host::resent_recognition("-5", record))["hwnd"], -5);
  // These keys are rejected: letters, a bare or doubled sign, a leading space, and a value one
  // past the int64 maximum.
  for (const auto* key : {"abc", "", "+", "-", "+-5", "7a", " 7", "9223372036854775808"}) {
    EXPECT_EQ(host::resent_recognition(key, record), std::nullopt) << key;
  }
  // Each of these members must be present, and wxid must also be non-empty.
  for (const auto* name : {"seq", "recognitionEpoch", "pid", "account", "wxid"}) {
    auto lacking = record;
    lacking.erase(name);
    EXPECT_EQ(host::resent_recognition("7", lacking), std::nullopt) << name;
  }
  auto empty_wxid = record;
  empty_wxid["wxid"] = "";
  EXPECT_EQ(host::resent_recognition("7", empty_wxid), std::nullopt);
}

struct FeedReset : routing_test::Routed {
  void reset() { host::handle_feed_reset(app->app, runtime); }
};

TEST_F(FeedReset, LostRequestsEndInterruptedAndTheirWindowsAreCancelled) {
  // Two requests of a window with no target: outcomes, but no cancel.
  shell_state->sidebars.update("sidebar-42", [&](shell::SidebarEntry& e) { e.target_hwnd = 0; });
  host_state->link().add_pending_request("d1", "sidebar-42", "draftgen", 2);
  host_state->link().add_pending_request("d2", "sidebar-42", "other", 2);
  host_state->link().add_pending_request("m1", "sidebar-7", "media", 2);
  host_state->link().add_pending_request("m2", "sidebar-7", "media", 2);
  // Its label has no sidebar, so this request ends with no outcome, which leaves four in total.
  host_state->link().add_pending_request("g1", "sidebar-gone", "draftgen", 2);
  reset();

  std::map<std::string, Json> outcomes;
  for (const auto* label : {"sidebar-42", "sidebar-7"}) {
    for (const auto& payload : received_of(label, "toolbar.draftGen.phase")) {
      outcomes[payload["reqId"]] = payload;
    }
  }
  const auto interrupted =
      Json::parse(R"({"phase":"failed","detail":{"errorCode":"interrupted","fallbackUsed":false,)"
                  R"("text":"\u8fde\u63a5\u4e2d\u65ad\uff0c\u7ed3\u679c\u672a\u786e\u8ba4"}})");
  const auto media =
      Json::parse(R"({"phase":"media_ready","detail":{"reason":"interrupted","state":"failed"}})");
  ASSERT_EQ(outcomes.size(), 4u);
  // A kind other than media, such as "other", gets the same failed outcome as draftgen.
  for (const auto& [req_id, expected] : {std::pair{"d1", interrupted}, std::pair{"d2", interrupted},
                                         std::pair{"m1", media}, std::pair{"m2", media}}) {
    auto with_id = expected;
    with_id["reqId"] = req_id;
    EXPECT_EQ(outcomes[req_id], with_id) << req_id;
  }
  EXPECT_EQ(received_of("sidebar-42", "toolbar.draftGen.phase").size(), 2u);
  EXPECT_TRUE(host_state->link().drain_pending_requests().empty());
  // One cancel per lost request of a window with a target.
  const auto cancel = Json::parse(R"({"hwnd":700,"pid":7})");
  // Both requests of "sidebar-7" lost their results, so the same body is sent twice.
  EXPECT_EQ(bodies_to("/local/cancel", 2), (std::vector<Json>{cancel, cancel}));
}

TEST_F(FeedReset, RecognitionsAreSentAgainThroughTheRoutingCheck) {
  peer.set_recognize(Json{
      {"4200", recognition_record(4200, 42, "wxid_a", "e1")},
      {"+700", recognition_record(700, 7, "wxid_b", "e1")},
      {"abc", recognition_record(1, 42, "wxid_a", "e1")},
      {"800", Json{{"state", "pending"}}},
      {"801", Json::parse(R"({"state":"ok","wxid":"wxid_a","pid":42,"account":"a"})")},
  });
  // The snapshot must hold the recognitions' epochs before the reset so the routing check can
  // compare them.
  refresh();
  const auto before = dropped();
  reset();
  auto expected = recognition_record(4200, 42, "wxid_a", "e1");
  expected["state"] = "succeeded";
  EXPECT_EQ(received_of("sidebar-42", "toolbar.recognition"), std::vector<Json>{expected});
  // "+700" has no epoch under "700" in the snapshot, "abc" and "801" cannot be built.
  EXPECT_EQ(dropped() - before, 3u);
  // "+700" is dropped before it could be routed to "sidebar-7".
  EXPECT_TRUE(received("sidebar-7").empty());
}

TEST_F(FeedReset, WithoutAUsableSnapshotNothingIsCancelledOrResent) {
  host_state->link().add_pending_request("m1", "sidebar-7", "media", 2);
  host_state->link().mark_collector_unavailable();
  auto before = dropped();
  reset();
  // Without a usable snapshot the lost request still gets its outcome.
  EXPECT_EQ(received_of("sidebar-7", "toolbar.draftGen.phase").size(), 1u);
  EXPECT_EQ(dropped() - before, 2u) << "both recognitions in state \"ok\"";

  refresh();
  auto stale = host_state->link().collector_snapshot();
  stale.state_stale = true;
  // A snapshot with only state_stale set counts as not usable, just like an invalid one.
  host_state->link().store_snapshot(stale);
  before = dropped();
  reset();
  EXPECT_EQ(dropped() - before, 2u);
  EXPECT_TRUE(received_of("sidebar-42", "toolbar.recognition").empty());
  // No cancel is sent even though "sidebar-7" has a target.
  EXPECT_TRUE(peer.requests_to("/local/cancel").empty());
}

// The events thread with the shell's own steps, against the collector: a restart ends the requests
// in flight, a reset re-sends what is recognised, and feed events reach their sidebar in order.
struct EventsThread : routing_test::Routed {
  EventsThread() { peer.set_poll_hold(std::chrono::milliseconds(50)); }
  host::CycleEnd cycle() {
    // Uses the shell's real steps, so dispatched events reach the sidebar pages.
    auto steps = host::shell_feed_steps(app->app, test_support::test_runtime());
    steps.sleep = {};
    return host::run_events_cycle(*host_state, runtime, steps);
  }
};

TEST_F(EventsThread, RestartAndResetEndToEnd) {
  // The first cycle records the boot id, so the restart below is the first one seen.
  ASSERT_EQ(cycle(), host::CycleEnd::events_handed_on);
  ASSERT_TRUE(host_state->credentials().store("tok", nullptr, 1));
  host_state->link().add_pending_request("d1", "sidebar-42", "draftgen", 1);
  peer.restart();
  peer.bind(42, "wxid_a");
  peer.bind(7, "wxid_b");
  peer.set_recognize(Json{{"4200", recognition_record(4200, 42, "wxid_a", "e2")}});
  // The new boot id ends d1 as collector_restart and pushes the credential, followed by an auth
  // state.
  ASSERT_EQ(cycle(), host::CycleEnd::events_handed_on);

  host_state->link().add_pending_request("d2", "sidebar-42", "draftgen", 1);
  // The reset is handled before the events queued after it, so d2 ends as interrupted first.
  peer.push_reset();
  peer.push_event("recognize.succeeded",
                  Json::parse(R"({"hwnd":4200,"pid":42,"seq":9,)"
                              R"("recognitionEpoch":"e2","account":"wxid_a"})"));
  peer.push_event("draftgen.phase", Json{{"reqId", "d2"}, {"phase", "ready"}});
  peer.push_event("upgrade.state", Json{{"state", "idle"}});
  ASSERT_EQ(cycle(), host::CycleEnd::events_handed_on);

  std::vector<std::string> seen;
  for (const auto& event : received("sidebar-42")) {
    std::string what = event["type"];
    if (event["payload"].contains("reqId")) {
      what += " " + event["payload"]["reqId"].get<std::string>() + " " +
              event["payload"]["detail"]["errorCode"].get<std::string>();
    }
    seen.push_back(what);
  }
  // The first recognition is the one resent by the reset and the second is the live event. The
  // ready phase for d2 never reaches the page, because the reset had already ended d2.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "toolbar.draftGen.phase d1 collector_restart", "toolbar.authState",
                      "toolbar.draftGen.phase d2 interrupted", "toolbar.recognition",
                      "toolbar.recognition", "toolbar.upgradeState"}));
  EXPECT_EQ(peer.requests_to("/local/cred").size(), 1u);
  const auto record = Json::parse(*read_file(records::toolbar_json_path()));
  // The bindings are written to the toolbar record with the pids as string keys.
  EXPECT_EQ(record["bindings"], Json::parse(R"({"42":"wxid_a","7":"wxid_b"})"));
}

} // namespace
