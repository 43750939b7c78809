/*
 * Runs cred_set and cred_clear against a scripted collector peer. sidebar-1 issues the commands
 * and sidebar-2 watches the "toolbar.authState" broadcasts. The host mirrors a credential (token,
 * user, generation) that changes only on answers the collector accepted, and each change is
 * announced before the command answers. The rows map the collector's reply, its HTTP status and
 * its availability to the page's reply, the mirror and the events.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/commands/credential_commands.hpp"
#include "host/link/credential_events.hpp"
#include "page_fixture.hpp"

namespace {

using dev_collector::Scripted;
using page_test::Json;

struct Credentials : page_test::PageFixture {
  Credentials() {
    add_sidebar("sidebar-1", 1);
    add_sidebar("sidebar-2", 2);
  }

  Json cred_set(Json args) { return resolved("sidebar-1", "cred_set", std::move(args)); }
  Json cred_clear() { return resolved("sidebar-1", "cred_clear", Json::object()); }

  // The "toolbar.authState" payloads the page received.
  std::vector<Json> auth_states(const std::string& label) const {
    std::vector<Json> payloads;
    for (const auto& event : received(label)) {
      if (event["type"] == "toolbar.authState") {
        payloads.push_back(event["payload"]);
      }
    }
    return payloads;
  }

  // Kinds of the page's messages in order: "event" or "answer".
  std::vector<std::string> message_kinds(const std::string& label) const {
    std::vector<std::string> kinds;
    for (const auto& message : app->backend.page_log(label)) {
      if (message.kind == framework::PageMessage::Kind::event) {
        kinds.emplace_back("event");
      } else if (message.kind == framework::PageMessage::Kind::answer) {
        kinds.emplace_back("answer");
      }
    }
    return kinds;
  }
};

TEST_F(Credentials, SetAnswersByTheCollectorsWord) {
  // The mirror starts at generation 9. After the first row it holds 10, and no later row moves it.
  host_state->credentials().store("old", nullptr, 9);
  struct Case {
    Scripted answer;
    Json reply;
    // The generation of the "authed" event; nothing when no event is due.
    std::optional<std::int64_t> authed;
    std::int64_t mirrored;
  };
  const auto refused = Json{{"ok", false}, {"error", "unauthorized"}};
  // A numbered generation above the mirror is taken and announced. An ok reply whose generation is
  // missing, fractional or beyond the signed 64-bit range still stores the token, but answers and
  // announces -1 and leaves the mirrored number alone. A generation below the mirror (8 < 10), a
  // non-boolean ok, a failing status or a non-JSON body is refused with no event.
  const Case cases[] = {
      {{.body = R"({"ok":true,"generation":10})"}, {{"ok", true}, {"generation", 10}}, 10, 10},
      {{.body = R"({"ok":true})"}, {{"ok", true}, {"generation", -1}}, -1, 10},
      {{.body = R"({"ok":true,"generation":12.5})"}, {{"ok", true}, {"generation", -1}}, -1, 10},
      {{.body = R"({"ok":true,"generation":9223372036854775808})"},
       {{"ok", true}, {"generation", -1}},
       -1,
       10},
      {{.body = R"({"ok":true,"generation":8})"}, refused, std::nullopt, 10},
      {{.body = R"({"ok":"true","generation":11})"}, refused, std::nullopt, 10},
      {{.status = 500, .body = R"({"ok":true,"generation":11})"}, refused, std::nullopt, 10},
      {{.status = 401}, refused, std::nullopt, 10},
      {{.body = "not json"}, refused, std::nullopt, 10},
  };
  for (const auto& [answer, reply, authed, mirrored] : cases) {
    // Each row scripts exactly one answer. The token embeds the body, so a stored token names its
    // row.
    peer.script_once("/local/cred", answer);
    const auto before = auth_states("sidebar-2").size();
    EXPECT_EQ(cred_set({{"token", "t-" + answer.body}}), reply) << answer.body;
    EXPECT_EQ(host_state->credentials().generation(), mirrored) << answer.body;
    const auto events = auth_states("sidebar-2");
    if (authed) {
      ASSERT_EQ(events.size(), before + 1) << answer.body;
      EXPECT_EQ(events.back(), (Json{{"state", "authed"}, {"generation", *authed}}));
      EXPECT_EQ(host_state->credentials().current_token(), "t-" + answer.body);
    } else {
      EXPECT_EQ(events.size(), before) << answer.body;
    }
  }
  EXPECT_TRUE(host_state->link().collector_snapshot().valid) << "a refused push marks nothing";

  peer.script_once("/local/cred", {.body = R"({"ok":true,"generation":20})"});
  cred_set({{"token", "t"}});
  // sidebar-1 both sent the command and receives the broadcast, so its own log shows the event
  // ahead of the answer.
  const auto kinds = message_kinds("sidebar-1");
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(std::vector(kinds.end() - 2, kinds.end()),
            (std::vector<std::string>{"event", "answer"}))
      << "the event goes out before the command answers";
}

TEST_F(Credentials, SetChecksTheTokenThenTheCollector) {
  // An empty token is refused before availability is checked. With the collector marked
  // unavailable, no request is sent.
  EXPECT_EQ(cred_set({{"token", ""}}), (Json{{"ok", false}, {"error", "bad_request"}}));
  host_state->link().mark_collector_unavailable();
  EXPECT_EQ(cred_set({{"token", "t"}}), (Json{{"ok", false}, {"error", "ipc_unavailable"}}));
  EXPECT_TRUE(peer.requests_to("/local/cred").empty());

  // A successful refresh makes the collector available again for the calls below.
  EXPECT_EQ(runtime.block_on(host::refresh_collector_state(*host_state)),
            host::RefreshOutcome::applied);
  // Only an empty token is refused: three spaces are forwarded as they are, with a null user.
  EXPECT_EQ(cred_set({{"token", "   "}, {"user", nullptr}})["ok"], true);
  EXPECT_EQ(cred_set({{"token", "t"},
                      {"user",
                       {{"uid", 7},
                        {"nickname", "Nick"},
                        {"wxid", "w"},
                        {"username", nullptr},
                        {"isChangPwd", false},
                        {"token", "own"}}}})["ok"],
            true);
  EXPECT_EQ(cred_set({{"token", "t"}, {"user", "text"}})["ok"], true);
  const auto bodies = bodies_to("/local/cred", 3);
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[0], (Json{{"action", "set"}, {"token", "   "}, {"user", nullptr}}));
  // The user object is cut down to isChangPwd, nickname, token and uid. wxid and username are
  // dropped, and its own token is replaced by the command's.
  EXPECT_EQ(bodies[1]["user"],
            (Json{{"isChangPwd", false}, {"nickname", "Nick"}, {"token", "t"}, {"uid", 7}}));
  // A user that is not an object is sent as null.
  EXPECT_EQ(bodies[2]["user"], nullptr);
}

TEST_F(Credentials, ClearAnswersByTheCollectorsWord) {
  struct Case {
    Scripted answer;
    Json reply;
    bool revoked;
  };
  const auto unreachable = Json{{"ok", false}, {"error", "ipc_unreachable"}};
  // Only an ok reply whose cleared is not false revokes: the string "no" counts as cleared and
  // carries generation 12. ok false or a failing status answers ipc_unreachable.
  const Case cases[] = {
      {{.body = R"({"ok":true,"cleared":false,"generation":12})"},
       {{"ok", true}, {"cleared", false}},
       false},
      {{.body = R"({"ok":false,"cleared":true})"}, unreachable, false},
      {{.status = 500}, unreachable, false},
      {{.body = R"({"ok":true,"cleared":"no","generation":12})"},
       {{"ok", true}, {"cleared", true}, {"generation", 12}},
       true},
  };
  for (const auto& [answer, reply, revoked] : cases) {
    // Every row restarts from token t at generation 5, which the clear body names as
    // expected_generation.
    host_state->credentials().store("t", Json{{"uid", 1}}, 5);
    peer.script_once("/local/cred", answer);
    const auto before = auth_states("sidebar-2").size();
    EXPECT_EQ(cred_clear(), reply) << answer.body;
    EXPECT_EQ(bodies_to("/local/cred", 0).back(),
              (Json{{"action", "clear"}, {"expected_generation", 5}, {"reason", "logout"}}));
    const auto events = auth_states("sidebar-2");
    if (revoked) {
      EXPECT_EQ(host_state->credentials().current_token(), std::nullopt);
      EXPECT_EQ(host_state->credentials().generation(), 12);
      ASSERT_EQ(events.size(), before + 1);
      EXPECT_EQ(events.back(),
                (Json{{"state", "expired"}, {"generation", 12}, {"previous_generation", 5}}));
    } else {
      EXPECT_EQ(host_state->credentials().current_token(), "t") << answer.body;
      EXPECT_EQ(events.size(), before) << answer.body;
    }
  }
}

TEST_F(Credentials, ClearOfAnUnknownGenerationAndAnUnauthorizedCollector) {
  // With nothing stored, the clear expects generation -1.
  EXPECT_EQ(cred_clear(), (Json{{"ok", true}, {"cleared", false}}))
      << "the development collector keeps what it was not asked to clear";
  EXPECT_EQ(bodies_to("/local/cred", 1).back()["expected_generation"], -1);

  // A 401 marks the snapshot invalid, so the next clear answers ipc_unavailable without sending a
  // request; that makes two requests in all.
  peer.script_once("/local/cred", {.status = 401});
  EXPECT_EQ(cred_clear(), (Json{{"ok", false}, {"error", "ipc_unreachable"}}));
  EXPECT_FALSE(host_state->link().collector_snapshot().valid);
  EXPECT_EQ(cred_clear(), (Json{{"ok", false}, {"error", "ipc_unavailable"}}));
  EXPECT_EQ(peer.requests_to("/local/cred").size(), 2u);
}

TEST_F(Credentials, ALoginNumberedAfterTheClearedGenerationSurvives) {
  host_state->credentials().store("newer", nullptr, 11);
  peer.script_once("/local/cred", {.body = R"({"ok":true,"generation":10})"});
  // The collector cleared generation 10, but the mirror already holds 11, so the outcome carries
  // no change and no event goes out.
  const auto outcome =
      runtime.block_on(host::clear_credential(app->app, 10, host::clear_body(10, "logout")));
  ASSERT_TRUE(outcome);
  EXPECT_EQ(*outcome, std::nullopt);
  EXPECT_EQ(host_state->credentials().current_token(), "newer");
  EXPECT_TRUE(auth_states("sidebar-1").empty());
}

TEST_F(Credentials, ACollectorTimeOutIsReportedAsSuch) {
  host_state->credentials().store("t", nullptr, 3);
  // With every answer stalled, both commands time out, and neither the token nor the snapshot's
  // validity changes.
  peer.script_always("/local/cred", {.stall = true});
  // Both wait out the collector's time-out together.
  auto set = app->backend.invoke("sidebar-1", "cred_set", {{"token", "secret-token"}});
  auto clear = app->backend.invoke("sidebar-1", "cred_clear", Json::object());
  EXPECT_EQ(Json::parse(set.get().json), (Json{{"ok", false}, {"error", "timeout"}}));
  EXPECT_EQ(Json::parse(clear.get().json), (Json{{"ok", false}, {"error", "timeout"}}));
  EXPECT_EQ(host_state->credentials().current_token(), "t");
  EXPECT_TRUE(host_state->link().collector_snapshot().valid);
}

TEST_F(Credentials, ABackendRejectionExpiresItsCredentialOnce) {
  host_state->credentials().store("t", nullptr, 4);
  peer.script_once("/local/cred", {.body = R"({"ok":true,"generation":4})"});
  // A token other than the stored one, or a generation other than 4, is ignored. Of the two
  // matching calls, only one clear reaches the collector.
  host::expire_captured_credential(app->app, runtime, "other", 4);
  host::expire_captured_credential(app->app, runtime, "t", 3);
  host::expire_captured_credential(app->app, runtime, "t", 4);
  host::expire_captured_credential(app->app, runtime, "t", 4);
  // The clear's event marks its end; a second clear would have been started with the first.
  ASSERT_EQ(received_at_least("sidebar-1", 1).size(), 1u);
  EXPECT_EQ(auth_states("sidebar-1").back(),
            (Json{{"state", "expired"}, {"generation", 4}, {"previous_generation", 4}}));
  const auto bodies = bodies_to("/local/cred", 1);
  ASSERT_EQ(bodies.size(), 1u);
  // The clear gives the reason "expired". The event pairs the collector's generation 4 with the
  // stored previous_generation 4.
  EXPECT_EQ(bodies[0],
            (Json{{"action", "clear"}, {"expected_generation", 4}, {"reason", "expired"}}));
}

} // namespace
