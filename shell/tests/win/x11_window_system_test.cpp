// The X11 window system against real windows: the stand-in chat window and GTK windows, on a
// private X server without a window manager.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "chat_window_process.hpp"
#include "win/discovery.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace win {
// Defined in namespace win so that GoogleTest finds it through argument-dependent lookup. A
// failing comparison of TargetWindow vectors then prints each entry as its handle and process id.
void PrintTo(const TargetWindow& target, std::ostream* out) {
  *out << "{hwnd " << target.hwnd << ", pid " << target.pid << "}";
}
} // namespace win

namespace {

using win::Handle;
using win::Rect;
using win::ShowCommand;
using win_test::ChatWindowProcess;
using win_test::eventually;

// Each test opens a new window system and owns it. Work the system hands to post_to_main_loop runs
// only when the default GLib main context is drained, so asynchronous changes are checked through
// eventually, which drains it each round.
class X11WindowSystem : public testing::Test {
protected:
  void SetUp() override {
    auto opened = win::x11::open_window_system(win_test::post_to_main_loop);
    // A fatal failure in SetUp keeps the test body from running, so no test body sees a null
    // system.
    ASSERT_TRUE(opened) << opened.error().message;
    system = std::move(*opened);
  }

  // Collects handles in the order enum_windows reports them. The callback always returns true,
  // asking for the whole list.
  std::vector<Handle> enumerated() const {
    std::vector<Handle> windows;
    system->enum_windows([&](Handle window) {
      windows.push_back(window);
      return true;
    });
    return windows;
  }

  // True when `upper` is directly above `lower` among the root's children.
  static bool directly_above(Handle upper, Handle lower) {
    // root_stack lists the bottom window first, so the window just above `lower` is the element
    // after it. For example, {a, lower, upper} gives true, and a stack ending in `lower` gives
    // false.
    const auto stack = win_test::root_stack();
    const auto at = std::find(stack.begin(), stack.end(), lower);
    return at != stack.end() && std::next(at) != stack.end() && *std::next(at) == upper;
  }

  std::unique_ptr<win::WindowSystem> system;
};

TEST_F(X11WindowSystem, FindsTheStandInAsAChatWindow) {
  ChatWindowProcess main_window({"--x", "40", "--y", "30", "--width", "900", "--height", "640"});
  ChatWindowProcess without_pid(
      {"--title", "Chat", "--width", "500", "--height", "400", "--no-pid"}, "WeChat.exe");
  // Too small to count as a chat window.
  ChatWindowProcess owned({"--title", "dialog", "--width", "300", "--height", "200", "--owner",
                           std::to_string(main_window.window())});
  ChatWindowProcess other({"--title", "other"}, "notepad.exe");

  const auto windows = enumerated();
  // A window missing from the list gets a position equal to windows.size().
  const auto position = [&windows](Handle window) {
    return std::find(windows.begin(), windows.end(), window) - windows.begin();
  };
  // Top of the stacking order first: the last one mapped comes first.
  EXPECT_LT(position(other.window()), position(owned.window()));
  EXPECT_LT(position(owned.window()), position(without_pid.window()));
  EXPECT_LT(position(without_pid.window()), position(main_window.window()));
  // The comparisons above only prove relative order. A missing main_window would also sort last,
  // so this check proves it was enumerated at all.
  EXPECT_LT(position(main_window.window()), static_cast<long>(windows.size()));

  EXPECT_EQ(system->window_process_id(main_window.window()), main_window.pid());
  EXPECT_EQ(system->window_process_id(without_pid.window()), without_pid.pid());
  EXPECT_EQ(system->process_image_name(without_pid.pid()), "WeChat.exe");
  // Rect is left, top, right, bottom: 40 + 900 = 940 and 30 + 640 = 670.
  EXPECT_EQ(system->window_rect(main_window.window()), (Rect{40, 30, 940, 670}));
  EXPECT_EQ(win::window_title(*system, main_window.window()), win::main_window_title);
  EXPECT_EQ(system->window_owner(owned.window()), main_window.window());
  EXPECT_EQ(system->window_owner(main_window.window()), std::nullopt);

  // The expected vector puts main_window before without_pid, even though without_pid is above it
  // in the stacking order.
  EXPECT_EQ(win::enumerate_windows(*system, {"weixin.exe", "wechat.exe"}, 4),
            (std::vector<win::TargetWindow>{{main_window.window(), main_window.pid()},
                                            {without_pid.window(), without_pid.pid()}}));
  EXPECT_EQ(win::enumerate_windows(*system, {"notepad.exe"}, 4),
            (std::vector<win::TargetWindow>{{other.window(), other.pid()}}));
}

// Iconified windows stay visible and keep their geometry, hidden windows are invisible but still
// exist, and a window destroyed with its process fails every query.
TEST_F(X11WindowSystem, MinimisedStaysVisibleHiddenDoesNotGoneIsGone) {
  ChatWindowProcess chat({"--x", "10", "--y", "20", "--width", "800", "--height", "600"});
  const auto window = chat.window();
  EXPECT_TRUE(system->is_window_visible(window));
  EXPECT_FALSE(system->is_iconic(window));

  ASSERT_EQ(chat.command("iconify"), "ok");
  EXPECT_TRUE(system->is_window_visible(window));
  EXPECT_TRUE(system->is_iconic(window));
  // The X11 desktop keeps an iconified window's geometry.
  EXPECT_EQ(system->window_rect(window), (Rect{10, 20, 810, 620}));
  EXPECT_EQ(win::enumerate_windows(*system, {"weixin.exe"}, 4).size(), 1u);

  ASSERT_EQ(chat.command("restore"), "ok");
  EXPECT_FALSE(system->is_iconic(window));
  ASSERT_EQ(chat.command("hide"), "ok");
  EXPECT_FALSE(system->is_window_visible(window));
  EXPECT_TRUE(system->is_window(window));

  chat.quit();
  // The window disappears only after the process exits, hence polling instead of an immediate
  // check.
  EXPECT_TRUE(eventually([&] { return !system->is_window(window); }));
  EXPECT_EQ(system->window_process_id(window), 0u);
  EXPECT_EQ(system->window_rect(window), std::nullopt);
  // Even a 1 x 1 move on a gone handle fails with the invalid-handle code rather than doing
  // nothing.
  EXPECT_EQ(system->set_window_pos(window, std::nullopt, 0, 0, 1, 1, 0).error().code,
            win::error_invalid_window_handle);
}

TEST_F(X11WindowSystem, NextWindowForegroundMonitorAndDpi) {
  ChatWindowProcess lower;
  ChatWindowProcess upper;
  // `upper` was mapped later, so the next window below it is `lower`.
  EXPECT_EQ(system->next_window(upper.window()), lower.window());
  EXPECT_EQ(win::next_visible_window(*system, upper.window(), 96), lower.window());

  // No foreground window is reported until focus is set on a window directly.
  EXPECT_EQ(system->foreground_window(), std::nullopt);
  win_test::focus(lower.window());
  EXPECT_EQ(system->foreground_window(), lower.window());

  // The private server's one screen, as set up for the tests.
  EXPECT_EQ(system->monitor_work_area(upper.window()), (Rect{0, 0, 1280, 800}));
  EXPECT_EQ(system->dpi_for_window(upper.window()), 96u);
  // Handle 0 yields a DPI of 0 instead of the screen's 96.
  EXPECT_EQ(system->dpi_for_window(0), 0u);
}

// What the window system has read once stays current: every change below is seen by the next
// call, on windows made after the window system was opened.
TEST_F(X11WindowSystem, FollowsWindowsAsTheyAreCreatedChangedAndDestroyed) {
  ChatWindowProcess chat(
      {"--title", "before", "--x", "10", "--y", "20", "--width", "500", "--height", "400"});
  const auto window = chat.window();
  EXPECT_EQ(system->window_rect(window), (Rect{10, 20, 510, 420}));
  EXPECT_EQ(win::window_title(*system, window), "before");
  // The newest mapped window is at the top, so it is first in the enumeration.
  EXPECT_EQ(enumerated().front(), window);

  ASSERT_EQ(chat.command("move 30 40"), "ok");
  // Moving keeps the size: 30 + 500 = 530 and 40 + 400 = 440.
  EXPECT_EQ(system->window_rect(window), (Rect{30, 40, 530, 440}));
  ASSERT_EQ(chat.command("resize 600 450"), "ok");
  // Resizing keeps the origin: 30 + 600 = 630 and 40 + 450 = 490.
  EXPECT_EQ(system->window_rect(window), (Rect{30, 40, 630, 490}));
  ASSERT_EQ(chat.command("title after"), "ok");
  EXPECT_EQ(win::window_title(*system, window), "after");

  // Without a process id of its own, the server's knowledge of its client answers.
  const auto plain = win_test::new_plain_window(50, 60, 200, 100);
  EXPECT_EQ(enumerated().front(), plain);
  EXPECT_EQ(system->next_window(plain), window);
  // The plain window belongs to this test process, so the server's client pid is this process's
  // pid.
  EXPECT_EQ(system->window_process_id(plain), static_cast<std::uint32_t>(::getpid()));
  win_test::set_cardinal_property(plain, "_NET_WM_PID", 4242);
  // Once _NET_WM_PID is set, the property wins over the server's answer.
  EXPECT_EQ(system->window_process_id(plain), 4242u);

  ASSERT_EQ(chat.command("raise"), "ok");
  EXPECT_EQ(enumerated().front(), window);
  // Raising swaps the two, so the plain window is now the next one below.
  EXPECT_EQ(system->next_window(window), plain);

  ASSERT_EQ(chat.command("iconify"), "ok");
  EXPECT_TRUE(system->is_iconic(window));
  EXPECT_TRUE(system->is_window_visible(window));
  ASSERT_EQ(chat.command("restore"), "ok");
  EXPECT_FALSE(system->is_iconic(window));

  win_test::destroy_window(plain);
  // destroy_window syncs with the server before returning, so these checks need no polling.
  EXPECT_FALSE(system->is_window(plain));
  EXPECT_EQ(std::ranges::count(enumerated(), plain), 0);
  EXPECT_EQ(system->window_process_id(plain), 0u);
}

TEST_F(X11WindowSystem, PlacesAWindowDirectlyBelowItsTarget) {
  ChatWindowProcess placed({"--title", "placed", "--width", "400", "--height", "600"});
  ChatWindowProcess target({"--x", "100", "--y", "50", "--width", "800", "--height", "600"});
  ChatWindowProcess above({"--title", "above"});
  // Precondition for the placement: `above` sits directly over the target, so the placed window
  // has to end up exactly under the target and below `above`.
  ASSERT_TRUE(directly_above(above.window(), target.window()));

  // The target's right edge is 100 + 800 = 900, so x 908 sits 8 pixels to its right. The requested
  // rect 908 + 420 = 1328 reaches past the 1280-wide screen and is expected unclamped.
  ASSERT_TRUE(win::set_window_pos_async(*system, placed.window(), 908, 50, 420, 600,
                                        target.window(), 0x10));
  EXPECT_TRUE(eventually([&] {
    return directly_above(target.window(), placed.window()) &&
           system->window_rect(placed.window()) == Rect{908, 50, 1328, 650};
  }));

  ASSERT_EQ(target.command("move 200 80"), "ok");
  ASSERT_TRUE(
      win::set_window_pos_async(*system, placed.window(), 1008, 80, 420, 600, std::nullopt, 0x14));
  EXPECT_TRUE(eventually([&] {
    return system->window_rect(placed.window()) == Rect{1008, 80, 1428, 680};
  }));
  EXPECT_TRUE(directly_above(target.window(), placed.window()));

  // show_window takes effect asynchronously, so visibility is polled both ways.
  system->show_window(placed.window(), ShowCommand::hide);
  EXPECT_TRUE(eventually([&] { return !system->is_window_visible(placed.window()); }));
  system->show_window(placed.window(), ShowCommand::show_no_activate);
  EXPECT_TRUE(eventually([&] { return system->is_window_visible(placed.window()); }));
}

TEST_F(X11WindowSystem, ChangesTheShellsOwnGtkWindowsThroughGtk) {
  const auto sidebar = win_test::new_gtk_window(400, 600);
  ASSERT_NE(sidebar, 0);
  ChatWindowProcess target({"--x", "100", "--y", "50", "--width", "800", "--height", "600"});
  ChatWindowProcess above({"--title", "above"});
  // new_gtk_window only realizes the window, so it starts hidden.
  EXPECT_FALSE(system->is_window_visible(sidebar));

  ASSERT_TRUE(
      win::set_window_pos_async(*system, sidebar, 908, 50, 420, 640, target.window(), 0x10));
  system->show_window(sidebar, ShowCommand::show_no_activate);
  // Shown without being raised: still directly below the target.
  EXPECT_TRUE(eventually([&] {
    // Checking GTK's own visibility as well shows that the change went through the widget and not
    // only the X window. The height 640 gives a bottom of 50 + 640 = 690.
    return win_test::gtk_window_shown(sidebar) && system->is_window_visible(sidebar) &&
           directly_above(target.window(), sidebar) &&
           system->window_rect(sidebar) == Rect{908, 50, 1328, 690};
  })) << "rect "
      << system->window_rect(sidebar).value_or(Rect{}).left;
  // Showing the sidebar gave it no focus.
  EXPECT_EQ(system->foreground_window(), std::nullopt);

  ASSERT_EQ(target.command("raise"), "ok");
  // After the target is raised to the top, the sidebar is restacked under it with zero geometry
  // and flags 0x13, and only the stacking is checked.
  ASSERT_TRUE(win::set_window_pos_async(*system, sidebar, 0, 0, 0, 0, target.window(), 0x13));
  EXPECT_TRUE(eventually([&] { return directly_above(target.window(), sidebar); }));

  system->show_window(sidebar, ShowCommand::hide);
  EXPECT_TRUE(eventually(
      [&] { return !win_test::gtk_window_shown(sidebar) && !system->is_window_visible(sidebar); }));
}

TEST_F(X11WindowSystem, KeepsTheExtendedStyle) {
  ChatWindowProcess chat;
  const auto window = chat.window();
  EXPECT_EQ(system->window_ex_style(window), win::ex_style::app_window);
  const auto wanted =
      (*system->window_ex_style(window) & ~win::ex_style::app_window) | win::ex_style::tool_window;
  ASSERT_TRUE(system->set_window_ex_style(window, wanted | 0x100));
  EXPECT_EQ(system->window_ex_style(window), wanted | 0x100);
  EXPECT_EQ(system->window_ex_style(0x7fffff0), std::nullopt);
  EXPECT_EQ(system->set_window_ex_style(0x7fffff0, 0).error().code,
            win::error_invalid_window_handle);
}

TEST_F(X11WindowSystem, OpensLinksWithAnArgumentVector) {
  // The folder name carries the pid, so concurrent runs do not share a fake opener.
  const auto folder =
      std::filesystem::temp_directory_path() / ("win-open-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto opener = folder / "xdg-open";
  const auto received = folder / "received";
  const auto injected = folder / "injected";
  // The fake xdg-open prints each argument followed by '|', so a single intact argument reads back
  // as url + "|". Writing to .tmp and renaming means `received` only ever appears complete.
  // Streaming a path writes it quoted.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$@\" > " << received << ".tmp && mv "
                        << received << ".tmp " << received << "\n";
  // Sets the permissions to exactly owner read, write and execute, making the script runnable.
  std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
  // Putting the folder first on PATH makes shell_open find the fake opener instead of the real
  // one.
  const std::string path = folder.string() + ":" + std::getenv("PATH");
  ::setenv("PATH", path.c_str(), 1);

  // The URL carries $( ), backticks and &. The `injected` file appears only if a shell evaluated
  // the URL.
  const auto url = "https://example.test/a?b=1&c=$(touch " + injected.string() + ");x`id`";
  system->shell_open(url);
  EXPECT_TRUE(eventually([&] { return std::filesystem::exists(received); }));
  std::ifstream read(received);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(read), {}), url + "|");
  EXPECT_FALSE(std::filesystem::exists(injected));
  std::filesystem::remove_all(folder);
}

} // namespace
