// The real shell with one chat window and its docked sidebar: the development collector binds the
// window to `work_account`, the development backend serves the demo login, and the page probe
// reaches the sidebar's page.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "page_probe.hpp"
#include "real_shell.hpp"
#include "win/window_system.hpp"

namespace page_shell_test {

class OneSidebarShell : public testing::Test {
protected:
  // `backend_options` go on the development backend's command line.
  explicit OneSidebarShell(const char* work_account,
                           const std::vector<std::string>& backend_options = {});
  void SetUp() override;

  std::expected<Json, std::string> run(std::string_view body) { return probe->run(sidebar, body); }
  testing::AssertionResult shows(const std::vector<std::string>& needles,
                                 std::chrono::seconds limit = std::chrono::seconds(60));
  testing::AssertionResult comes_true(std::string_view script,
                                      std::chrono::seconds limit = std::chrono::seconds(60));
  // The collector reports the demo customer's chat open in the window.
  void recognise_demo_customer(const std::string& epoch);

  const std::string work_account;
  ShellTree tree;
  dev_collector::CollectorPeer collector;
  DevBackend backend;
  win_test::ChatWindowProcess chat;
  std::unique_ptr<win::WindowSystem> system;
  std::unique_ptr<ShellProcess> shell;
  std::optional<PageProbe> probe;
  win::Handle sidebar{};
};

} // namespace page_shell_test
