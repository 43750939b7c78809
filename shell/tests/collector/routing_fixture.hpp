// Two sidebars on the in-memory framework, the shell's and the host's managed state, and a
// loopback collector that binds both chat processes, for the tests of event routing.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collector_bodies.hpp"
#include "collector_peer.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/heartbeat.hpp"
#include "host/state.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "test_runtime.hpp"

namespace routing_test {

using Json = nlohmann::json;

struct Routed : testing::Test {
  Routed() {
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(std::make_shared<shell::Options>());
    builder.manage(whitelist);
    app.emplace(std::move(builder));
    // Chat process 42 shows window 4200 and is bound to "wxid_a"; process 7 shows 700, "wxid_b".
    add_sidebar("sidebar-42", 42, 4200, "wxid_a");
    add_sidebar("sidebar-7", 7, 700, "wxid_b");
    peer.bind(42, "WXID_A_12ab");
    peer.bind(7, "wxid_b");
    peer.set_recognize(Json{{"4200", recognition_record(4200, 42, "wxid_a", "e1")},
                            {"700", recognition_record(700, 7, "wxid_b", "e1")}});
    refresh();
  }

  // Work posted to the main thread (a window's destroy) holds the application: run it first.
  ~Routed() override { app->backend.pump(); }

  static Json recognition_record(std::int64_t hwnd, std::uint32_t pid, std::string wxid,
                                 std::string epoch) {
    return Json{{"state", "ok"},
                {"hwnd", hwnd},
                {"pid", pid},
                {"seq", 3},
                {"account", wxid},
                {"wxid", wxid},
                {"recognitionEpoch", epoch}};
  }

  void add_sidebar(const std::string& label, std::uint32_t pid, shell::WindowHandle target,
                   std::string wxid) {
    app->window(label);
    EXPECT_TRUE(app->backend.listen(label, "toolbar:host").answer.get().ok);
    add_entry(label, pid, target, std::move(wxid));
  }

  // An entry whose window has no page (gone or not yet made).
  void add_entry(const std::string& label, std::uint32_t pid, shell::WindowHandle target,
                 std::string wxid) {
    auto entry = shell::new_sidebar_entry(label, pid, false, 1, concurrency::real_clock());
    entry.target_hwnd = target;
    entry.wxid = std::move(wxid);
    shell_state->sidebars.put(label, std::move(entry));
  }

  void refresh() {
    ASSERT_EQ(runtime.block_on(host::refresh_collector_state(*host_state)),
              host::RefreshOutcome::applied);
  }

  // The host events that reached the page, as {"type", "payload"}.
  std::vector<Json> received(const std::string& label) const {
    std::vector<Json> events;
    for (const auto& envelope : app->emitted(label)) {
      events.push_back(Json{{"type", envelope["type"]}, {"payload", envelope["payload"]}});
    }
    return events;
  }

  std::vector<Json> received_of(const std::string& label, const std::string& type) const {
    std::vector<Json> payloads;
    for (const auto& event : received(label)) {
      if (event["type"] == type) {
        payloads.push_back(event["payload"]);
      }
    }
    return payloads;
  }

  // The bodies the collector was sent on `path`, once at least `count` arrived (the requests run
  // as tasks of their own).
  std::vector<Json> bodies_to(const std::string& path, std::size_t count = 0) const {
    return framework_test::collector_bodies(peer, path, count);
  }

  static std::uint64_t dropped() {
    return host::dropped_events_count.load(std::memory_order_relaxed);
  }

  PerUserFolder folder;
  // Never destroyed: cancel and credential tasks that the commands start on it may still hold the
  // state's client when the test ends.
  async::Runtime& runtime = test_support::test_runtime();
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  std::shared_ptr<host::HostState> host_state = std::make_shared<host::HostState>(runtime);
  std::shared_ptr<shell::WhitelistStore> whitelist = std::make_shared<shell::WhitelistStore>(
      shell::Whitelist{.wxids = {"wxid_a", "wxid_b", "kf_2024"},
                       .enabled = true,
                       .status = shell::WhitelistStatus::loaded});
  std::optional<framework_test::MemoryApp> app;
  dev_collector::CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

} // namespace routing_test
