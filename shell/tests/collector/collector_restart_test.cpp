/*
 * Tests what the shell does when the collector's boot id changes. Pending requests end with
 * collector_restart outcomes, a held credential is pushed again through /local/cred, and the
 * resulting auth state goes to every sidebar page. The fixture opens pages for "sidebar-1" and
 * "sidebar-2" listening on "toolbar:host" and adds a third sidebar entry with no page.
 * refresh_and_check stores the collector's snapshot in host_state and then runs
 * handle_collector_restart, which compares boot ids. cred_set_body and emit_auth_state are also
 * checked on their own.
 */
#include "collector_peer.hpp"
#include "host/link/collector_restart.hpp"
#include "host/link/credential_events.hpp"
#include "host/link/event_feed.hpp"
#include "host/state.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"

#include <gtest/gtest.h>

namespace {

using dev_collector::CollectorPeer;
using dev_collector::Scripted;
using framework::PageMessage;
using Json = nlohmann::json;

// The user keeps uid, username and isChangPwd but loses the null, avatar and array members, and
// its token is replaced by the body's. A missing or non-object user becomes null, and a non-string
// token becomes "" in both places.
TEST(CredSetBody, KeepsOnlyScalarUserMembersAndTheBodysToken) {
  const std::pair<Json, Json> cases[] = {
      {Json::parse(R"({"token":"t","user":{"uid":7,"username":"a","nickname":null,"avatar":"x",
                      "isChangPwd":false,"token":"own","user_uid":[1]}})"),
       Json::parse(R"({"action":"set","token":"t",
                      "user":{"isChangPwd":false,"token":"t","uid":7,"username":"a"}})")},
      {Json::parse(R"({"token":"t"})"), Json::parse(R"({"action":"set","token":"t","user":null})")},
      {Json::parse(R"({"token":"t","user":"u"})"),
       Json::parse(R"({"action":"set","token":"t","user":null})")},
      {Json::parse(R"({"token":5,"user":{}})"),
       Json::parse(R"({"action":"set","token":"","user":{"token":""}})")},
  };
  for (const auto& [input, body] : cases) {
    EXPECT_EQ(host::cred_set_body(input), body) << input;
  }
}

struct CollectorRestart : testing::Test {
  CollectorRestart() {
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(std::make_shared<shell::Options>());
    app.emplace(std::move(builder));
    for (const auto* label : {"sidebar-1", "sidebar-2"}) {
      app->window(label);
      // Only these two labels get a window and a listener; "sidebar-3" below has an entry but no
      // page.
      EXPECT_TRUE(app->backend.listen(label, "toolbar:host").answer.get().ok);
    }
    for (const auto* label : {"sidebar-1", "sidebar-2", "sidebar-3"}) {
      shell_state->sidebars.put(
          label, shell::new_sidebar_entry(label, 1, false, 1, concurrency::real_clock()));
    }
  }

  // The collector's current descriptor and state, as the events thread would store them.
  void refresh_and_check() {
    ASSERT_EQ(runtime.block_on(host::refresh_collector_state(*host_state)),
              host::RefreshOutcome::applied);
    host::handle_collector_restart(app->app, runtime);
  }

  // The envelopes that reached the page, in order.
  std::vector<Json> received(const std::string& label) const { return app->emitted(label); }

  PerUserFolder folder;
  async::Runtime runtime;
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  std::shared_ptr<host::HostState> host_state = std::make_shared<host::HostState>(runtime);
  std::optional<framework_test::MemoryApp> app;
  CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

TEST_F(CollectorRestart, EndsPendingRequestsAndPushesTheHeldCredential) {
  // Registered before the first refresh, which only records the boot id, so it must survive that
  // refresh.
  host_state->link().add_pending_request("r0", "sidebar-1", "draftgen", 3);
  refresh_and_check();
  EXPECT_TRUE(received("sidebar-1").empty()) << "the first boot id is no restart";
  EXPECT_TRUE(host_state->link().find_pending_request("r0"));

  ASSERT_TRUE(host_state->credentials().store("tok", Json{{"uid", 1}, {"extra", 2}}, 5));
  host_state->link().add_pending_request("r1", "sidebar-1", "media", 5);
  // Its label has no page, so its outcome has nowhere to go, but it still ends, as the drain below
  // shows.
  host_state->link().add_pending_request("r2", "sidebar-gone", "draftgen", 5);
  peer.restart();
  peer.set_generation(11);
  refresh_and_check();

  auto first = received("sidebar-1");
  // Two outcomes come first and the auth state comes last. The order of the two outcomes is not
  // fixed, so they are matched by reqId.
  ASSERT_EQ(first.size(), 3u);
  std::map<std::string, Json> outcomes;
  for (const auto& envelope : std::vector(first.begin(), first.begin() + 2)) {
    EXPECT_EQ(envelope["type"], "toolbar.draftGen.phase");
    outcomes[envelope["payload"]["reqId"]] = envelope["payload"];
  }
  EXPECT_EQ(outcomes["r0"], host::restart_outcome("r0", "draftgen", -1));
  EXPECT_EQ(
      outcomes["r0"]["detail"],
      Json::parse(R"({"errorCode":"collector_restart","fallbackUsed":false,"generation":-1})"));
  EXPECT_EQ(outcomes["r1"]["phase"], "media_ready");
  EXPECT_EQ(outcomes["r1"]["detail"],
            Json::parse(R"({"generation":-1,"reason":"collector_restart","state":"failed"})"));
  EXPECT_EQ(first[2]["type"], "toolbar.authState");
  // The generation is the one the collector returned for the pushed credential, which is 12 after
  // set_generation(11), and the credential is stored again under it, as the check on matches below
  // shows.
  EXPECT_EQ(first[2]["payload"], (Json{{"generation", 12}, {"state", "authed"}}));
  EXPECT_EQ(received("sidebar-2").back()["payload"], first[2]["payload"]);

  const auto pushed = peer.requests_to("/local/cred");
  ASSERT_EQ(pushed.size(), 1u);
  // Only uid is kept from the stored user; extra is dropped, and the user gets the pushed token.
  EXPECT_EQ(pushed[0].body, R"({"action":"set","token":"tok","user":{"token":"tok","uid":1}})");
  EXPECT_TRUE(host_state->credentials().matches("tok", 12));
  EXPECT_TRUE(host_state->link().drain_pending_requests().empty());

  refresh_and_check();
  // The boot id is the same as the one stored, so handle_collector_restart does nothing more.
  EXPECT_EQ(received("sidebar-1").size(), 3u) << "same boot id: nothing more";
}

TEST_F(CollectorRestart, RepushOutcomes) {
  refresh_and_check();
  ASSERT_TRUE(host_state->credentials().store("tok", nullptr, 4));

  peer.script_once("/local/cred", Scripted{.body = R"({"ok":false})"});
  peer.restart();
  refresh_and_check();
  // A push answered with ok false leaves the generation at -1 and emits no auth state.
  EXPECT_EQ(host_state->credentials().generation(), -1);
  EXPECT_TRUE(received("sidebar-1").empty());

  peer.script_once("/local/cred", Scripted{.body = R"({"ok":true,"generation":12.5})"});
  peer.restart();
  refresh_and_check();
  // ok true with a non-integer generation keeps the token at -1 and still reports authed with -1.
  EXPECT_TRUE(host_state->credentials().matches("tok", -1));
  EXPECT_EQ(received("sidebar-1").at(0)["payload"],
            (Json{{"generation", -1}, {"state", "authed"}}));

  revoke_credential(host_state->credentials(), host_state->streams(), -1);
  const auto pushes = peer.requests_to("/local/cred").size();
  peer.restart();
  refresh_and_check();
  // Once the credential is revoked there is no token to push, so the restart sends no /local/cred
  // request.
  EXPECT_EQ(peer.requests_to("/local/cred").size(), pushes) << "no token, no push";
}

TEST_F(CollectorRestart, AuthStateSkipsLabelsWithoutAPage) {
  // Both pages get the previous generation because it is passed here. "sidebar-3" has no page and
  // gets nothing.
  host::emit_auth_state(app->app, "expired", 8, 7);
  for (const auto* label : {"sidebar-1", "sidebar-2"}) {
    EXPECT_EQ(received(label).at(0)["payload"],
              (Json{{"generation", 8}, {"previous_generation", 7}, {"state", "expired"}}));
  }
  shell_state->sidebars.poison_entries();
  host::emit_auth_state(app->app, "authed", 9);
  // After poison_entries the second emit adds nothing to "sidebar-1".
  EXPECT_EQ(received("sidebar-1").size(), 1u);
}

} // namespace
