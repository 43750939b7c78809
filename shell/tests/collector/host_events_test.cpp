/*
 * Checks the toolbar.init host event and the envelope that carries it. The HostEvents fixture
 * builds an in-memory app with shell state, host state and options whose backend origin ends in a
 * slash. It opens sidebar-42 and sidebar-7 and has both pages listen on toolbar:host. Only
 * sidebar-42 gets a stored entry, with side left and an already normalised wxid. Tests send init
 * events through send_init_to_window, send_init_with_service_id and emit_toolbar_init, then read
 * back each page's received envelopes in order to check the payload fields.
 */
#include "host/host_events.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using framework::PageMessage;

struct HostEvents : testing::Test {
  HostEvents() {
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(options);
    app.emplace(std::move(builder));
    app->window("sidebar-42");
    app->window("sidebar-7");
    for (const auto* label : {"sidebar-42", "sidebar-7"}) {
      // Both pages must answer ok to the listen before any event is sent.
      EXPECT_TRUE(app->backend.listen(label, "toolbar:host").answer.get().ok);
    }
    // Passing true here is what sidebar-42's init payload later reports as collapsed.
    auto entry = shell::new_sidebar_entry("sidebar-42", 42, true, 1, concurrency::real_clock());
    // As stored for the account "Wxid_Bound_ABCD_1234": normalised once.
    entry.wxid = "wxid_bound_abcd";
    entry.side = "left";
    shell_state->sidebars.put("sidebar-42", std::move(entry));
  }

  // The envelopes that reached the page, in order.
  std::vector<Json> received(const std::string& label) const { return app->emitted(label); }

  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  async::Runtime runtime{1};
  std::shared_ptr<host::HostState> host_state =
      std::make_shared<host::HostState>(runtime.executor());
  std::shared_ptr<shell::Options> options = [] {
    auto made = std::make_shared<shell::Options>();
    made->backend_origin_arg = "https://api.example/";
    return made;
  }();
  std::optional<framework_test::MemoryApp> app;
};

// The envelope holds payload, source, ts in epoch milliseconds, type and v 1.
TEST(HostEventEnvelope, MembersAndTime) {
  EXPECT_EQ(
      records::host_event_envelope("toolbar.x", {{"a", 1}},
                                   concurrency::WallTime(1'702'468'800'123ms))
          .dump(),
      R"({"payload":{"a":1},"source":"dorl-toolbar","ts":1702468800123,"type":"toolbar.x","v":1})");
  // A time before the epoch gives ts 0 instead of a negative value.
  EXPECT_EQ(records::host_event_envelope("t", nullptr, concurrency::WallTime(-5s))["ts"], 0);
}

TEST_F(HostEvents, InitDescribesTheSidebarAndTheHost) {
  // sidebar-gone has no window, so its init reaches no page. sidebar-42 receives two events and
  // sidebar-7 receives one.
  host::send_init_to_window(app->app, "sidebar-42");
  host::send_init_with_service_id(app->app, "sidebar-42", "  Other_12ef ");
  host::send_init_with_service_id(app->app, "sidebar-7", "wxid_x");
  host::send_init_to_window(app->app, "sidebar-gone");

  const auto mine = received("sidebar-42");
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0]["type"], "toolbar.init");
  const auto& payload = mine[0]["payload"];
  EXPECT_EQ(payload["protoVersion"], "0.1");
  EXPECT_EQ(payload["hostVersion"], "1.7.23");
  EXPECT_EQ(payload["capabilities"], (Json{"openExternal", "collapse"}));
  EXPECT_EQ(payload["collapsed"], true);
  EXPECT_EQ(payload["side"], "left");
  // The trailing slash of the configured origin is dropped.
  EXPECT_EQ(payload["backendOrigin"], "https://api.example");
  EXPECT_EQ(payload["serviceWxId"], "wxid_bound_abcd");
  EXPECT_TRUE(
      std::regex_match(payload["hostBootId"].get<std::string>(), std::regex("[0-9]+-[0-9]+")));
  // The given service id "  Other_12ef " comes out as "other", and the boot id is the same across
  // both sends.
  EXPECT_EQ(mine[1]["payload"]["serviceWxId"], "other");
  EXPECT_EQ(mine[1]["payload"]["hostBootId"], payload["hostBootId"]);

  const auto theirs = received("sidebar-7");
  ASSERT_EQ(theirs.size(), 1u);
  // With no stored entry, sidebar-7 gets side right, collapsed false, and an empty service id even
  // though "wxid_x" was passed in.
  EXPECT_EQ(theirs[0]["payload"]["side"], "right");
  EXPECT_EQ(theirs[0]["payload"]["collapsed"], false);
  EXPECT_EQ(theirs[0]["payload"]["serviceWxId"], "");
}

TEST_F(HostEvents, CapabilitiesFollowTheStoredSnapshotAndAPoisonedEntryLockSendsNothing) {
  records::CollectorSnapshot snapshot;
  snapshot.valid = true;
  snapshot.readiness = {{"recognize", true}};
  host_state->store_snapshot(snapshot);
  // With recognize ready in the stored snapshot, the capabilities gain recognition.wxid. Default
  // Options give the built-in backend origin.
  EXPECT_TRUE(host::emit_toolbar_init(app->app, *shell_state, *host_state, shell::Options{},
                                      "sidebar-7", std::nullopt));
  const auto init = received("sidebar-7").at(0)["payload"];
  EXPECT_EQ(init["capabilities"], (Json{"openExternal", "collapse", "recognition.wxid"}));
  EXPECT_EQ(init["backendOrigin"], "https://backend.vornik.example");

  // Once the entries lock is poisoned, emit_toolbar_init returns this error text and emits
  // nothing, so sidebar-7 still has one event.
  shell_state->sidebars.poison_entries();
  EXPECT_EQ(host::emit_toolbar_init(app->app, *shell_state, *host_state, *options, "sidebar-7",
                                    std::nullopt)
                .error(),
            "poisoned lock: another task failed inside");
  EXPECT_EQ(received("sidebar-7").size(), 1u);
}

} // namespace
