#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "shell_process.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace {

using namespace std::chrono_literals;
using win_test::ShellProcess;

constexpr const char* account = "wxid_dockingtest";

template <class Condition> bool within(std::chrono::seconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The shell's sidebar window: its top-level window titled "VornikSidebar".
std::optional<win::Handle> find_sidebar(const win::WindowSystem& system, std::uint32_t shell_pid) {
  std::optional<win::Handle> found;
  system.enum_windows([&](win::Handle window) {
    if (system.window_process_id(window) == shell_pid &&
        system.window_text(window, 512) == u"VornikSidebar") {
      found = window;
      return false;
    }
    return true;
  });
  return found;
}

// Directly beneath: the next shown window down the root's stacking order.
bool directly_beneath(win::Handle sidebar, win::Handle chat) {
  auto stack = win_test::root_stack(); // bottom first
  std::erase_if(stack, [](std::int64_t window) { return !win_test::is_mapped(window); });
  const auto chat_at = std::find(stack.begin(), stack.end(), chat);
  return chat_at != stack.begin() && chat_at != stack.end() && *(chat_at - 1) == sidebar;
}

TEST(Docking, SidebarDocksFollowsHidesAndGoesWithItsBinding) {
  win_test::ShellTree tree(SHELL_PROGRAM, account, "docking-test");
  dev_collector::CollectorPeer collector(tree.local / "VornikWin" / "ipc.json", "docking-token");
  win_test::ChatWindowProcess chat(
      {"--x", "100", "--y", "100", "--width", "600", "--height", "500"});
  collector.bind(chat.pid(), account);
  ShellProcess shell(tree);
  ASSERT_TRUE(shell.running());
  auto system = win::x11::open_window_system(win_test::post_to_main_loop).value();

  std::optional<win::Handle> sidebar;
  ASSERT_TRUE(within(60s, [&] {
    sidebar = find_sidebar(*system, shell.pid());
    return sidebar && win_test::is_mapped(*sidebar);
  })) << "no sidebar was shown";

  const auto docked_beside = [&](std::int32_t left, std::int32_t top) {
    const auto rect = system->window_rect(*sidebar);
    return rect && rect->left == left && rect->top == top && rect->width() == 400 &&
           rect->height() == 500;
  };
  EXPECT_TRUE(within(10s, [&] { return docked_beside(708, 100); }));
  EXPECT_TRUE(within(10s, [&] { return directly_beneath(*sidebar, chat.window()); }));

  ASSERT_EQ(chat.command("move 150 120"), "ok");
  EXPECT_TRUE(within(5s, [&] { return docked_beside(758, 120); }));

  ASSERT_EQ(chat.command("iconify"), "ok");
  EXPECT_TRUE(within(5s, [&] { return !win_test::is_mapped(*sidebar); }));
  ASSERT_EQ(chat.command("restore"), "ok");
  EXPECT_TRUE(within(5s, [&] { return win_test::is_mapped(*sidebar); }));

  collector.unbind(chat.pid());
  collector.push_event("binding.changed", {{"pid", chat.pid()}, {"wxid", ""}});
  EXPECT_TRUE(within(10s, [&] { return !system->is_window(*sidebar); }));
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(find_sidebar(*system, shell.pid())) << "an unbound chat window gets no sidebar";
  EXPECT_TRUE(shell.running());
}

} // namespace
