/*
 * Sends "toolbar_emit" envelopes from sidebar pages and checks what the host does with each event
 * type. Effects include events sent back to the page, bodies forwarded to collector paths, pending
 * requests, opened links, remembered collapse state and window changes. Only exact types with the
 * fields they need are acted on, and the command answers null even when it drops an event.
 * Forwarded bodies carry the window's own hwnd and pid in place of the page's. Requests are
 * refused in order: an unregistered window first, then a missing binding, then a missing
 * credential.
 */
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "page_fixture.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "shell/prefs.hpp"
#include "sync/clock.hpp"

namespace {

using page_test::Json;

struct PageEvents : page_test::PageFixture {
  PageEvents() { add_sidebar("sidebar-42", 42); }

  framework::memory::PageAnswer emit(const std::string& label, Json envelope) {
    return invoke(label, "toolbar_emit", {{"envelope", std::move(envelope)}});
  }

  // Sends a page event and expects the answer null.
  void event(const std::string& type, Json payload, const std::string& label = "sidebar-42") {
    // Wraps the payload in a full envelope; the answer must be ok with a null body, whatever the
    // event did.
    const auto answer = emit(label, {{"source", "dorl-toolbar"},
                                     {"v", 1},
                                     {"type", type},
                                     {"payload", std::move(payload)},
                                     {"ts", 1}});
    EXPECT_TRUE(answer.ok) << type << ": " << answer.json;
    EXPECT_EQ(answer.json, "null") << type;
  }

  std::vector<Json> payloads_of(const std::string& label, const std::string& type) const {
    std::vector<Json> payloads;
    for (const auto& received_event : received(label)) {
      if (received_event["type"] == type) {
        payloads.push_back(received_event["payload"]);
      }
    }
    return payloads;
  }

  // The bodies sent on `path` once one carrying `marker` arrived: forwarded requests run as
  // tasks of their own, so a marked event sent last shows the earlier ones had their chance.
  std::vector<Json> bodies_until_marked(const std::string& path, const Json& marker) const {
    // Asks for one more body each round. When fewer arrive than were asked for, the marker never
    // came, and the check fails instead of looping.
    for (std::size_t count = 1;; ++count) {
      const auto bodies = bodies_to(path, count);
      for (const auto& body : bodies) {
        if (body.contains(marker.begin().key()) && body[marker.begin().key()] == *marker.begin()) {
          return bodies;
        }
      }
      if (bodies.size() < count) {
        ADD_FAILURE() << "no body with " << marker << " on " << path;
        return bodies;
      }
    }
  }

  std::vector<std::string> opened() const {
    std::vector<std::string> urls;
    for (const auto& call : windows->calls()) {
      if (const auto* open = std::get_if<win::memory::OpenCall>(&call)) {
        urls.push_back(open->url);
      }
    }
    return urls;
  }
};

TEST_F(PageEvents, OnlyTheExactTypesAreHandled) {
  // A type differing by case or a space, a non-string type, a missing type and non-object
  // envelopes are all answered null, and nothing is sent back.
  for (const auto& envelope :
       {Json{{"type", "Toolbar.ready"}}, Json{{"type", " toolbar.ready"}}, Json{{"type", 3}},
        Json{{"payload", Json::object()}}, Json("toolbar.ready"), Json(nullptr)}) {
    const auto answer = emit("sidebar-42", envelope);
    EXPECT_TRUE(answer.ok && answer.json == "null") << envelope << ": " << answer.json;
  }
  EXPECT_TRUE(received("sidebar-42").empty());

  // Each ready gets its own init, and repeats carry the same state, collapsed false by default.
  for (int i = 0; i < 3; ++i) {
    event("toolbar.ready", Json::object());
  }
  const auto inits = payloads_of("sidebar-42", "toolbar.init");
  ASSERT_EQ(inits.size(), 3u);
  EXPECT_EQ(inits[0], inits[2]);
  EXPECT_EQ(inits[0]["collapsed"], false);
}

TEST_F(PageEvents, DraftAndMediaRequestsAreRefusedInOrder) {
  add_sidebar("sidebar-9");
  add_sidebar("sidebar-0", 42, 0);
  add_sidebar("sidebar-7", 7, 700);
  host_state->credentials().store("", nullptr, 3);
  const auto draft = [](const char* req_id, const char* code) {
    return Json{{"reqId", req_id},
                {"phase", "failed"},
                {"detail", {{"errorCode", code}, {"fallbackUsed", false}, {"generation", 3}}}};
  };
  struct Case {
    std::string label;
    std::string type;
    Json outcome;
  };
  // sidebar-9 (given no pid) and sidebar-0 (hwnd 0) count as unregistered, and sidebar-7 has no
  // binding. sidebar-42 passes both checks, but the empty token means no auth. A refused media
  // request is also reported as a draftGen phase, with phase media_ready and its reason in detail.
  const Case cases[] = {
      {"sidebar-9", "toolbar.draftGen.request", draft("a", "unregistered_window")},
      {"sidebar-0", "toolbar.draftGen.request", draft("b", "unregistered_window")},
      {"sidebar-7", "toolbar.draftGen.request", draft("c", "no_binding")},
      {"sidebar-42", "toolbar.draftGen.request", draft("d", "no_auth")},
      {"sidebar-42", "toolbar.media.request",
       Json{{"reqId", "e"},
            {"phase", "media_ready"},
            {"detail", {{"state", "failed"}, {"reason", "no_auth"}, {"generation", 3}}}}},
  };
  for (const auto& [label, type, outcome] : cases) {
    // A stale request of the same id is ended by the refusal.
    const auto req_id = outcome["reqId"].get<std::string>();
    host_state->link().add_pending_request(req_id, label, "draftgen", 1);
    event(type, {{"reqId", req_id}, {"text", "hi"}}, label);
    const auto phases = payloads_of(label, "toolbar.draftGen.phase");
    ASSERT_FALSE(phases.empty()) << label;
    EXPECT_EQ(phases.back(), outcome);
    EXPECT_FALSE(host_state->link().find_pending_request(req_id));
  }
  // An empty or missing reqId is ignored: sidebar-9 still has only its one refusal, and nothing
  // was forwarded.
  event("toolbar.draftGen.request", {{"reqId", ""}}, "sidebar-9");
  event("toolbar.draftGen.request", {{"text", "no id"}}, "sidebar-9");
  EXPECT_EQ(payloads_of("sidebar-9", "toolbar.draftGen.phase").size(), 1u);
  EXPECT_TRUE(peer.requests_to("/local/draftgen").empty());
  EXPECT_TRUE(peer.requests_to("/local/media").empty());
}

TEST_F(PageEvents, AcceptedRequestsArePendingAndForwarded) {
  host_state->credentials().store("t", nullptr, 5);
  peer.script_once("/local/media", {.body = R"({"ok":false,"error":"busy"})"});
  event("toolbar.draftGen.request", {{"reqId", "d1"}, {"hwnd", 1}, {"pid", 2}, {"text", "hi"}});
  // The accepted request is pending under its window, its kind and the credential generation 5.
  EXPECT_EQ(host_state->link().find_pending_request("d1"),
            (host::PendingRequest{.label = "sidebar-42", .kind = "draftgen", .generation = 5}));
  // The page's hwnd 1 and pid 2 are replaced by the window's 4200 and 42.
  EXPECT_EQ(bodies_to("/local/draftgen", 1),
            (std::vector<Json>{{{"reqId", "d1"}, {"hwnd", 4200}, {"pid", 42}, {"text", "hi"}}}));

  event("toolbar.media.request", {{"reqId", "m1"}});
  // The collector's "busy" answer ends the media request with a phase event carrying that reason
  // and generation 5.
  ASSERT_EQ(received_at_least("sidebar-42", 1).size(), 1u);
  const auto phases = payloads_of("sidebar-42", "toolbar.draftGen.phase");
  ASSERT_EQ(phases.size(), 1u) << "the collector's refusal ends the media request";
  EXPECT_EQ(phases[0]["detail"]["reason"], "busy");
  EXPECT_EQ(phases[0]["detail"]["generation"], 5);
  EXPECT_TRUE(host_state->link().find_pending_request("d1")) << "an accepted request runs on";
}

TEST_F(PageEvents, ForwardedBodies) {
  add_sidebar("sidebar-9");
  // Of these perf events only seq 4 is forwarded; a fractional seq, an empty outcome and the event
  // from sidebar-9 are dropped. The page's hostVersion gives way to the contract version, and hwnd
  // and pid come from the window.
  event("toolbar.perf", {{"seq", 1.5}, {"outcome", "ok"}});
  event("toolbar.perf", {{"seq", 2}, {"outcome", ""}});
  event("toolbar.perf", {{"seq", 3}, {"outcome", "ok"}}, "sidebar-9");
  event("toolbar.perf", {{"seq", 4}, {"outcome", "ok"}, {"hostVersion", "0"}, {"pid", 1}});
  EXPECT_EQ(bodies_until_marked("/local/perf", {{"seq", 4}}),
            (std::vector<Json>{{{"seq", 4},
                                {"outcome", "ok"},
                                {"hostVersion", "1.7.23"},
                                {"hwnd", 4200},
                                {"pid", 42}}}));

  // The cancel from sidebar-9 is dropped. An empty reqId is sent without the key, while r1 is sent
  // with it.
  event("toolbar.draftGen.cancel", {{"reqId", "x"}}, "sidebar-9");
  event("toolbar.media.cancel", {{"reqId", ""}});
  event("toolbar.draftGen.cancel", {{"reqId", "r1"}});
  const auto cancels = bodies_to("/local/cancel", 2);
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(std::ranges::count(cancels, Json{{"hwnd", 4200}, {"pid", 42}}), 1);
  EXPECT_EQ(std::ranges::count(cancels, Json{{"hwnd", 4200}, {"pid", 42}, {"reqId", "r1"}}), 1);

  // A non-string action becomes "check"; an empty string is forwarded unchanged.
  event("toolbar.upgrade", {{"action", 5}});
  EXPECT_EQ(bodies_until_marked("/local/upgrade", {{"action", "check"}}).size(), 1u);
  event("toolbar.upgrade", {{"action", ""}});
  EXPECT_EQ(bodies_to("/local/upgrade", 2).back(), (Json{{"action", ""}}));
}

TEST_F(PageEvents, LoginLogoutAndExpiryGoToTheCollector) {
  // The empty token and expected_generation values of -1, 3.5 and "3" are all dropped, so the
  // first cred body is the login.
  event("toolbar.login", {{"token", ""}});
  event("toolbar.authExpired", {{"expected_generation", -1}});
  event("toolbar.authExpired", {{"expected_generation", 3.5}});
  event("toolbar.authExpired", {{"expected_generation", "3"}});
  event("toolbar.login", {{"token", "tok"}});
  const auto login = bodies_until_marked("/local/cred", {{"action", "set"}});
  EXPECT_EQ(login, (std::vector<Json>{{{"action", "set"}, {"token", "tok"}, {"user", nullptr}}}));
  // The login's "authed" event shows the mirror took it.
  ASSERT_FALSE(received_at_least("sidebar-42", 1).empty());
  const auto generation = host_state->credentials().generation();

  // Logout names the mirrored generation, and an expiry of 0 is accepted as given.
  event("toolbar.logout", Json::object());
  EXPECT_EQ(bodies_to("/local/cred", 2).back(),
            (Json{{"action", "clear"}, {"expected_generation", generation}, {"reason", "logout"}}));
  event("toolbar.authExpired", {{"expected_generation", 0}});
  EXPECT_EQ(bodies_to("/local/cred", 3).back(),
            (Json{{"action", "clear"}, {"expected_generation", 0}, {"reason", "expired"}}));
}

TEST_F(PageEvents, OnlyHttpLinksAreOpened) {
  for (const auto* url : {"HTTP://x", "ftp://x", "javascript:alert(1)", "http:/x", "http://",
                          "https://a.example/p?q=1"}) {
    event("toolbar.openExternal", {{"url", url}});
  }
  event("toolbar.openExternal", {{"url", 5}});
  EXPECT_EQ(opened(), (std::vector<std::string>{"http://", "https://a.example/p?q=1"}));
}

TEST_F(PageEvents, CollapseIsRememberedAndAnnounced) {
  const auto prefs_file = shell::prefs_path();
  // The string "true" is no boolean, so nothing is stored and no heartbeat is written. The page is
  // still told the unchanged state, which is the first collapsed false below.
  event("toolbar.setCollapsed", {{"collapsed", "true"}});
  EXPECT_FALSE(std::filesystem::exists(prefs_file)) << "the state did not change";
  EXPECT_FALSE(std::filesystem::exists(records::toolbar_json_path()));

  event("toolbar.setCollapsed", {{"collapsed", true}});
  // The collapse is saved as the default, beside the width.
  EXPECT_EQ(records::read_json_file(shell::prefs_path()),
            (Json{{"width", 400}, {"collapsed", {{"default", true}}}}));
  EXPECT_TRUE(std::filesystem::exists(records::toolbar_json_path())) << "heartbeat written at once";
  const auto window = app->backend.window("sidebar-42").value();
  // The collapsed window is held to at least 40 wide and at most 40 high, and its sidebar gets
  // round corners.
  EXPECT_EQ(window.min_size->width, 40u);
  EXPECT_EQ(window.max_size->height, 40u);
  const auto sidebar =
      shell_state->sidebars.entry("sidebar-42").value().value().sidebar_hwnd.value();
  EXPECT_EQ(windows->calls().back(),
            win::memory::Call(win::memory::CornerCall{sidebar, win::CornerPreference::round}));
  EXPECT_TRUE(shell_state->sidebars.entry("sidebar-42").value()->collapsed);

  add_sidebar("sidebar-5");
  event("toolbar.setCollapsed", {{"collapsed", false}}, "sidebar-5");
  {
    const auto entry = shell_state->sidebars.entry("sidebar-5").value();
    ASSERT_TRUE(entry) << "a window without an entry gets one";
    EXPECT_EQ(entry->pid, 0u);
  }
  // Each announcement goes only to the window that sent the event: sidebar-5's change never
  // reaches sidebar-42.
  EXPECT_EQ(payloads_of("sidebar-42", "toolbar.collapsed"),
            (std::vector<Json>{{{"collapsed", false}}, {{"collapsed", true}}}));
  EXPECT_EQ(payloads_of("sidebar-5", "toolbar.collapsed"),
            (std::vector<Json>{{{"collapsed", false}}}));
}

TEST_F(PageEvents, APoisonedLockAnswersItsText) {
  // A poisoned prefs lock fails the command with the lock's text, and nothing is announced.
  shell_state->prefs.poison();
  const Json envelope{{"type", "toolbar.setCollapsed"}, {"payload", {{"collapsed", true}}}};
  auto answer = emit("sidebar-42", envelope);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(Json::parse(answer.json), "poisoned lock: another task failed inside");
  EXPECT_TRUE(payloads_of("sidebar-42", "toolbar.collapsed").empty());

  shell_state->sidebars.poison_entries();
  // With the entries lock poisoned, even ready fails, so no init is sent.
  for (const auto& poisoned : {envelope, Json{{"type", "toolbar.ready"}}}) {
    answer = emit("sidebar-42", poisoned);
    EXPECT_FALSE(answer.ok) << poisoned;
    EXPECT_EQ(Json::parse(answer.json), "poisoned lock: another task failed inside");
  }
  EXPECT_TRUE(received("sidebar-42").empty());
}

// A page that starts anew has lost the customer it showed: once ready it is told its window's
// recognition again, whether it was reloaded or judged gone while busy, or is the window's first
// in a shell started again after the one before it died; a first page of a first start is not.
TEST_F(PageEvents, APageThatStartsAnewIsToldItsCustomerWhenReady) {
  using namespace std::chrono_literals;
  // Binds the window to account wxid_a, which the recognition records name.
  shell_state->sidebars.update("sidebar-42",
                               [](shell::SidebarEntry& entry) { entry.wxid = "wxid_a"; });
  const auto record = [](std::int64_t hwnd, std::uint32_t pid) {
    return Json{{"state", "ok"},
                {"hwnd", hwnd},
                {"pid", pid},
                {"seq", 3},
                {"account", "wxid_a"},
                {"wxid", "wxid_customer"},
                {"recognitionEpoch", "e1"}};
  };
  // Records keyed by hwnd 4200 and 4300 share pid 42. Only the one for this window's 4200 is sent,
  // with state "ok" turned into "succeeded".
  peer.set_recognize(Json{{"4200", record(4200, 42)}, {"4300", record(4300, 42)}});
  ASSERT_EQ(runtime.block_on(host::refresh_collector_state(*host_state)),
            host::RefreshOutcome::applied);
  auto expected = record(4200, 42);
  expected["state"] = "succeeded";
  concurrency::ManualClock clock;
  // On the manual clock, a page busy for longer than 60 seconds is judged stuck.
  app->backend.set_page_limits({.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock});

  // A first page of a first start is told nothing; with restarted set, the same ready brings the
  // recognition.
  event("toolbar.ready", Json::object());
  EXPECT_TRUE(payloads_of("sidebar-42", "toolbar.recognition").empty());
  options->restarted = true;
  event("toolbar.ready", Json::object());
  EXPECT_EQ(payloads_of("sidebar-42", "toolbar.recognition"), std::vector<Json>{expected});
  options->restarted = false;

  for (const bool stuck : {false, true}) {
    if (stuck) {
      // The page stays busy, so 61 seconds later the emit is refused and the page is judged gone.
      app->backend.set_page_busy("sidebar-42", true);
      ASSERT_TRUE(app->app.emit_to("sidebar-42", "toolbar:host", Json::object()));
      clock.advance(61s);
      EXPECT_FALSE(app->app.emit_to("sidebar-42", "toolbar:host", Json::object()));
    } else {
      app->backend.reload_page("sidebar-42");
    }
    // Listening again acts as the new page, and counts start over with it: one init and one
    // recognition.
    ASSERT_TRUE(app->backend.listen("sidebar-42", "toolbar:host").answer.get().ok) << stuck;
    event("toolbar.ready", Json::object());
    EXPECT_EQ(payloads_of("sidebar-42", "toolbar.init").size(), 1u) << stuck;
    EXPECT_EQ(payloads_of("sidebar-42", "toolbar.recognition"), std::vector<Json>{expected})
        << stuck;
  }
}

} // namespace
