/*
 * Checks how the collector's answer to a forwarded page request becomes an outcome for the page.
 * The fixture's forward registers a pending request for "sidebar-42", scripts one peer answer,
 * runs ipc_forward_task to completion and spots an outcome by the page's event count growing. An
 * outcome always ends the pending request, and no outcome leaves it pending. Draft failures carry
 * an errorCode and media failures a reason. A 401 also invalidates the stored collector snapshot,
 * so later forwards send nothing.
 */
#include "host/link/collector_forward.hpp"
#include "routing_fixture.hpp"

#include <gtest/gtest.h>

namespace {

using dev_collector::Scripted;
using routing_test::Json;

struct CollectorForward : routing_test::Routed {
  // Forwards request `req_id`, pending for "sidebar-42" with generation 6, and answers the
  // outcome the page received (null for none).
  Json forward(const std::string& path, const std::string& kind, Scripted answer) {
    // Each call gets a fresh id, r1, r2 and so on, so the cases in one test never share a pending
    // entry.
    const std::string req_id = "r" + std::to_string(++requests);
    host_state->link().add_pending_request(req_id, "sidebar-42", kind, 6);
    peer.script_once(path, std::move(answer));
    // Counted before the call, so a new envelope shows up as growth beyond this size.
    const auto sent = received("sidebar-42").size();
    runtime.block_on(
        host::ipc_forward_task(app->app, path, Json{{"reqId", req_id}, {"hwnd", 4200}}));
    const auto events = received("sidebar-42");
    if (events.size() == sent) {
      EXPECT_TRUE(host_state->link().find_pending_request(req_id)) << "no outcome, still pending";
      return nullptr;
    }
    EXPECT_FALSE(host_state->link().find_pending_request(req_id)) << "an outcome ends the request";
    auto payload = events.back()["payload"];
    EXPECT_EQ(payload["reqId"], req_id);
    // Removed after it is checked, so the expected outcomes only need to give phase and detail.
    payload.erase("reqId");
    return payload;
  }

  int requests = 0;
};

TEST_F(CollectorForward, AnswersOtherThanOkEndTheRequest) {
  const auto draft = [](const char* code) {
    return Json{{"phase", "failed"},
                {"detail", {{"errorCode", code}, {"fallbackUsed", false}, {"generation", 6}}}};
  };
  struct Case {
    Scripted answer;
    Json outcome;
  };
  // Only {"ok":true} gives no outcome. Any other body the request layer reads, even a blank one,
  // fails with its string error as the code or else with bad_request. A body that does not parse,
  // a non-2xx status or a body cut short of its Content-Length fails as interrupted.
  const Case cases[] = {
      {Scripted{.body = R"({"ok":true})"}, nullptr},
      {Scripted{.body = R"({"ok":false})"}, draft("bad_request")},
      {Scripted{.body = R"({"ok":false,"error":"busy"})"}, draft("busy")},
      {Scripted{.body = R"({"ok":"true","error":5})"}, draft("bad_request")},
      {Scripted{.body = " "}, draft("bad_request")},
      {Scripted{.body = "[1]"}, draft("bad_request")},
      {Scripted{.body = "not json"}, draft("interrupted")},
      {Scripted{.status = 500, .body = R"({"ok":false,"error":"busy"})"}, draft("interrupted")},
      {Scripted{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n{"}, draft("interrupted")},
  };
  for (const auto& [answer, outcome] : cases) {
    EXPECT_EQ(forward("/local/draftgen", "draftgen", answer), outcome) << answer.body;
  }
  // None of these answers, not even the 500, marks the collector unavailable.
  EXPECT_TRUE(host_state->link().collector_snapshot().valid);
}

TEST_F(CollectorForward, MediaFailuresAndAnUnauthorizedCollector) {
  EXPECT_EQ(forward("/local/media", "media", Scripted{.body = R"({"ok":false,"error":"x"})"}),
            Json::parse(R"({"phase":"media_ready",)"
                        R"("detail":{"generation":6,"reason":"x","state":"failed"}})"));

  EXPECT_EQ(forward("/local/draftgen", "draftgen", Scripted{.status = 401})["detail"]["errorCode"],
            "interrupted");
  EXPECT_FALSE(host_state->link().collector_snapshot().valid);
  const auto calls = peer.requests_to("/local/media").size();
  // With the snapshot invalid, the forward still ends the request as interrupted, but it never
  // calls the collector, as the unchanged count below shows.
  EXPECT_EQ(forward("/local/media", "media", Scripted{})["detail"]["reason"], "interrupted")
      << "no usable snapshot: nothing is sent, and the request ends";
  EXPECT_EQ(peer.requests_to("/local/media").size(), calls);
}

// An answer for a path other than draftgen or media, for a reqId that is not pending, or without
// any reqId reaches no page.
TEST_F(CollectorForward, OtherPathsAndUnknownRequestsSendNothing) {
  host::handle_forward_answer(app->app, "/local/upgrade", Json{{"reqId", "u"}},
                              Json{{"ok", false}});
  host::handle_forward_answer(app->app, "/local/draftgen", Json{{"reqId", "unknown"}},
                              Json{{"ok", false}});
  host::handle_forward_answer(app->app, "/local/draftgen", Json{{"hwnd", 1}}, Json{{"ok", false}});
  EXPECT_TRUE(received("sidebar-42").empty());
}

} // namespace
