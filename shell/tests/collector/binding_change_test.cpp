/*
 * Tests how a binding.changed collector event and shell::teardown_sidebar act on the routed
 * fixture's sidebars. BindingChange deletes the toolbar heartbeat file and adds a pending request
 * for sidebar-42 before each test, then dispatches events and inspects the entry table's
 * generation, each entry's account, the toolbar.init messages a page received, the heartbeat file,
 * pending requests and the cancel bodies sent to the collector. Accounts are normalised by
 * trimming, lowering case and dropping the last suffix; the same account is announced again, a
 * different admitted one quiets the window first, and an unadmitted one tears it down.
 * SidebarTeardown calls teardown_sidebar directly with either depth.
 */
#include "host/link/collector_events.hpp"
#include "records/paths.hpp"
#include "routing_fixture.hpp"
#include "shell/sidebar_lifecycle.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

using routing_test::Json;

struct BindingChange : routing_test::Routed {
  BindingChange() {
    // Deleting the file first lets heartbeat_written tell whether this test's event wrote it.
    std::filesystem::remove(records::toolbar_json_path());
    // A pending request on sidebar-42 shows whether a change cancelled that page's work.
    host_state->link().add_pending_request("r42", "sidebar-42", "draftgen", 1);
  }

  void binding_changed(Json payload) {
    host::dispatch_collector_event(app->app, runtime,
                                   Json{{"type", "binding.changed"}, {"payload", payload}});
  }
  std::int64_t generation() { return shell_state->sidebars.generation_value(); }
  std::optional<shell::SidebarEntry> entry(const std::string& label) {
    // value() unwraps the table's outer result; the inner optional is empty when no entry has the
    // label.
    return shell_state->sidebars.entry(label).value();
  }
  std::vector<std::string> service_ids(const std::string& label) const {
    std::vector<std::string> ids;
    // Collects each announced account in arrival order; an empty id marks a quieted or torn-down
    // page.
    for (const auto& init : received_of(label, "toolbar.init")) {
      ids.push_back(init["serviceWxId"]);
    }
    return ids;
  }
  bool heartbeat_written() const { return std::filesystem::exists(records::toolbar_json_path()); }
  bool window_exists(const std::string& label) {
    // Pumping first lets a window close queued by a teardown take effect before the lookup.
    app->backend.pump();
    return app->backend.window(label).has_value();
  }
};

TEST_F(BindingChange, TheSameAccountIsReannouncedWithoutQuieting) {
  const auto before = generation();
  binding_changed(Json::parse(R"({"pid":42,"wxid":" WXID_A_0001 "})"));
  // " WXID_A_0001 " normalises to "wxid_a", the account the entry already holds, so only one init
  // is sent and nothing is cancelled.
  EXPECT_EQ(service_ids("sidebar-42"), std::vector<std::string>{"wxid_a"});
  EXPECT_EQ(entry("sidebar-42")->wxid, "wxid_a");
  EXPECT_EQ(generation(), before + 1);
  EXPECT_TRUE(heartbeat_written());
  EXPECT_TRUE(host_state->link().find_pending_request("r42")) << "nothing was cancelled";
  EXPECT_TRUE(received("sidebar-7").empty());
}

TEST_F(BindingChange, AnotherAdmittedAccountQuietsTheWindowFirst) {
  const auto before = generation();
  // Two suffixes: the account is listed as "kf_2024" and must stay that, not "kf".
  binding_changed(Json::parse(R"({"pid":42,"wxid":"KF_2024_0001"})"));
  // The empty id quiets the page before the new account is announced, so two inits arrive in that
  // order.
  EXPECT_EQ(service_ids("sidebar-42"), (std::vector<std::string>{"", "kf_2024"}));
  EXPECT_EQ(entry("sidebar-42")->wxid, "kf_2024");
  EXPECT_EQ(generation(), before + 1);
  EXPECT_TRUE(heartbeat_written());
  EXPECT_FALSE(host_state->link().find_pending_request("r42"));
  // Quieting ends the pending request and asks the collector to cancel for window 4200 of process
  // 42, yet the window stays open.
  EXPECT_EQ(bodies_to("/local/cancel", 1),
            (std::vector<Json>{Json::parse(R"({"hwnd":4200,"pid":42})")}));
  EXPECT_TRUE(window_exists("sidebar-42"));
}

TEST_F(BindingChange, AnAccountNoLongerAdmittedTearsTheSidebarDown) {
  const Json gone[] = {Json::parse(R"({"pid":42,"wxid":""})"),
                       Json::parse(R"({"pid":7,"wxid":"stranger"})")};
  const auto before = generation();
  for (const auto& payload : gone) {
    binding_changed(payload);
  }
  // Both the emptied account and the unlisted one remove the entry, send a single empty init and
  // close the window.
  for (const auto* label : {"sidebar-42", "sidebar-7"}) {
    EXPECT_EQ(entry(label), std::nullopt) << label;
    EXPECT_EQ(service_ids(label), std::vector<std::string>{""}) << label;
  }
  for (const auto* label : {"sidebar-42", "sidebar-7"}) {
    EXPECT_FALSE(window_exists(label)) << label;
  }
  EXPECT_EQ(generation(), before + 4) << "the change and the removal step it once each";
  EXPECT_TRUE(heartbeat_written());
  EXPECT_FALSE(host_state->link().find_pending_request("r42"));
  // The two cancels may arrive in either order, so they are compared as sets.
  const auto cancels = bodies_to("/local/cancel", 2);
  EXPECT_EQ(std::set<Json>(cancels.begin(), cancels.end()),
            (std::set<Json>{Json::parse(R"({"hwnd":4200,"pid":42})"),
                            Json::parse(R"({"hwnd":700,"pid":7})")}));
}

TEST_F(BindingChange, WithoutAWhitelistNothingIsAdmitted) {
  *whitelist->lock() = shell::Whitelist{};
  binding_changed(Json::parse(R"({"pid":7,"wxid":"wxid_b"})"));
  EXPECT_EQ(entry("sidebar-7"), std::nullopt);
  // The teardown's cancel task holds the application until the collector has answered it.
  EXPECT_EQ(bodies_to("/local/cancel", 1),
            std::vector<Json>{Json::parse(R"({"hwnd":700,"pid":7})")});
}

TEST_F(BindingChange, UnknownOrUnfitProcessIdsChangeNothing) {
  // Only an integer pid within 32 bits naming a known process counts; unknown, overlarge,
  // negative, fractional, text and missing pids change nothing.
  const Json payloads[] = {
      Json::parse(R"({"pid":99,"wxid":"wxid_b"})"),
      // 2^32 + 42 would be process 42 if truncated.
      Json::parse(R"({"pid":4294967338,"wxid":""})"),
      Json::parse(R"({"pid":18446744073709551615,"wxid":""})"),
      Json::parse(R"({"pid":-42,"wxid":""})"),
      Json::parse(R"({"pid":42.0,"wxid":""})"),
      Json::parse(R"({"pid":"42","wxid":""})"),
      Json::parse(R"({"wxid":""})"),
  };
  const auto before = generation();
  for (const auto& payload : payloads) {
    binding_changed(payload);
  }
  EXPECT_EQ(generation(), before);
  EXPECT_EQ(entry("sidebar-42")->wxid, "wxid_a");
  EXPECT_FALSE(heartbeat_written());
  EXPECT_TRUE(received("sidebar-42").empty());
}

TEST_F(BindingChange, PoisonedEntriesChangeNothing) {
  // With the entry table poisoned the change is dropped: the generation holds, the window stays
  // and no heartbeat is written.
  shell_state->sidebars.poison_entries();
  const auto before = generation();
  binding_changed(Json::parse(R"({"pid":42,"wxid":""})"));
  EXPECT_EQ(generation(), before);
  EXPECT_TRUE(window_exists("sidebar-42"));
  EXPECT_FALSE(heartbeat_written());
}

struct SidebarTeardown : routing_test::Routed {
  // Answers whether an entry with the label was found; an unknown label returns false and cancels
  // nothing.
  bool teardown(const std::string& label, shell::Teardown depth) {
    return shell::teardown_sidebar(app->app, shell_state->sidebars, label, depth, runtime);
  }
};

TEST_F(SidebarTeardown, QuietKeepsTheEntryAndTheWindow) {
  host_state->link().add_pending_request("r7", "sidebar-7", "media", 1);
  const auto before = shell_state->sidebars.generation_value();
  // keep_entry cancels work and tells the collector, but keeps the entry, the window and the
  // generation and sends the page nothing.
  EXPECT_TRUE(teardown("sidebar-7", shell::Teardown::keep_entry));
  EXPECT_FALSE(host_state->link().find_pending_request("r7"));
  EXPECT_EQ(bodies_to("/local/cancel", 1),
            (std::vector<Json>{Json::parse(R"({"hwnd":700,"pid":7})")}));
  EXPECT_TRUE(shell_state->sidebars.entry("sidebar-7").value().has_value());
  EXPECT_EQ(shell_state->sidebars.generation_value(), before);
  EXPECT_TRUE(received("sidebar-7").empty());
  app->backend.pump();
  EXPECT_TRUE(app->backend.window("sidebar-7"));
}

TEST_F(SidebarTeardown, OnlyEntriesWithATargetTellTheCollector) {
  host_state->link().add_pending_request("r0", "sidebar-0", "draftgen", 1);
  EXPECT_FALSE(teardown("sidebar-0", shell::Teardown::remove_entry));
  EXPECT_TRUE(host_state->link().find_pending_request("r0")) << "an unknown label cancels nothing";

  // With its target cleared, sidebar-42 is still removed and its window closed, but the single
  // cancel body recorded afterwards is sidebar-7's alone.
  shell_state->sidebars.update("sidebar-42", [](shell::SidebarEntry& e) { e.target_hwnd.reset(); });
  EXPECT_TRUE(teardown("sidebar-42", shell::Teardown::remove_entry));
  EXPECT_FALSE(shell_state->sidebars.entry("sidebar-42").value().has_value());
  app->backend.pump();
  EXPECT_FALSE(app->backend.window("sidebar-42"));

  EXPECT_TRUE(teardown("sidebar-7", shell::Teardown::keep_entry));
  EXPECT_EQ(bodies_to("/local/cancel", 1),
            (std::vector<Json>{Json::parse(R"({"hwnd":700,"pid":7})")}));
}

} // namespace
