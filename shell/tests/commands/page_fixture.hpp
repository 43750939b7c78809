// A sidebar page on the in-memory framework with the shell's commands, the shell's and the host's
// managed state, an in-memory window system, and a loopback collector that binds chat process 42.
#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "collector_bodies.hpp"
#include "collector_peer.hpp"
#include "host/link/event_feed.hpp"
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "test_runtime.hpp"
#include "win/memory/memory_window_system.hpp"

namespace page_test {

using Json = nlohmann::json;
using framework::memory::PageAnswer;

struct PageFixture : testing::Test {
  PageFixture() {
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(options);
    builder.manage<win::WindowSystem>(windows);
    builder.manage(std::make_shared<shell::WhitelistStore>(shell::Whitelist{}));
    builder.invoke_handler(startup::command_handler(
        {.runtime = runtime, .host = host_state, .shell = shell_state, .options = options}));
    app.emplace(std::move(builder));
    peer.bind(42, "wxid_a");
    EXPECT_EQ(runtime.block_on(host::refresh_collector_state(*host_state)),
              host::RefreshOutcome::applied);
  }

  // A sidebar page listening for host events; with a process, also its entry, which follows chat
  // window 4200 of that process and has a native window of its own.
  void add_sidebar(const std::string& label, std::optional<std::uint32_t> pid = std::nullopt,
                   shell::WindowHandle target = 4200) {
    app->window(label);
    EXPECT_TRUE(app->backend.listen(label, "toolbar:host").answer.get().ok);
    if (!pid) {
      return;
    }
    auto entry = shell::new_sidebar_entry(label, *pid, false, 1, concurrency::real_clock());
    entry.target_hwnd = target;
    entry.sidebar_hwnd = windows->add_window({.pid = 1});
    shell_state->sidebars.put(label, std::move(entry));
  }

  PageAnswer invoke(const std::string& label, const std::string& command, Json args) {
    auto answer = app->backend.invoke(label, command, std::move(args));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready) << command;
    return answer.get();
  }

  // The resolved value; a rejection fails the test.
  Json resolved(const std::string& label, const std::string& command, Json args) {
    const auto answer = invoke(label, command, std::move(args));
    EXPECT_TRUE(answer.ok) << command << ": " << answer.json;
    return Json::parse(answer.json);
  }

  // The host events that reached the page, as {"type", "payload"}.
  std::vector<Json> received(const std::string& label) const {
    std::vector<Json> events;
    for (const auto& envelope : app->emitted(label)) {
      events.push_back(Json{{"type", envelope["type"]}, {"payload", envelope["payload"]}});
    }
    return events;
  }

  // The bodies the collector was sent on `path`, once at least `count` arrived (the requests run
  // as tasks of their own).
  std::vector<Json> bodies_to(const std::string& path, std::size_t count) const {
    return framework_test::collector_bodies(peer, path, count);
  }

  // Waits until the page has received `count` host events.
  std::vector<Json> received_at_least(const std::string& label, std::size_t count) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
      auto events = received(label);
      if (events.size() >= count || std::chrono::steady_clock::now() > deadline) {
        return events;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  PerUserFolder folder;
  // Never destroyed: cancel and credential tasks that the commands start on it may still hold the
  // state's client when the test ends.
  async::Runtime& runtime = test_support::test_runtime();
  std::shared_ptr<shell::Options> options = std::make_shared<shell::Options>();
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  std::shared_ptr<host::HostState> host_state = std::make_shared<host::HostState>(runtime);
  std::shared_ptr<win::memory::MemoryWindowSystem> windows =
      std::make_shared<win::memory::MemoryWindowSystem>();
  std::optional<framework_test::MemoryApp> app;
  dev_collector::CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

} // namespace page_test
