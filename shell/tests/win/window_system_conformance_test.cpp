// The window layer's behaviour that the shell relies on, written once and run against each
// backend's desktop (see desktop.hpp): finding the chat window by its image name, placing a
// window of ours beside it and directly beneath it, hiding ours while it is minimised, the work
// area and DPI, the tool-window style and corners of ours, titles in UTF-8, and the
// single-instance mutex between two processes.
#include <chrono>
#include <iostream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "desktop.hpp"
#include "win/discovery.hpp"
#include "win/named_mutex.hpp"
#include "win/process.hpp"
#include "win/utf16.hpp"

namespace win {
void PrintTo(const TargetWindow& target, std::ostream* out) {
  *out << "{hwnd " << target.hwnd << ", pid " << target.pid << "}";
}
void PrintTo(const Rect& rect, std::ostream* out) {
  *out << "{" << rect.left << ", " << rect.top << ", " << rect.right << ", " << rect.bottom << "}";
}
} // namespace win

namespace {

using win::Handle;
using win::Rect;
using win::ShowCommand;
using win_test::ChatWindow;

const std::vector<std::string> chat_images{"weixin.exe", "wechat.exe"};
constexpr Rect chat_rect{100, 50, 900, 650};
constexpr std::int32_t sidebar_width = 320;
// Beside the chat window's right edge, as tall as it is.
constexpr Rect beside{chat_rect.right, chat_rect.top, chat_rect.right + sidebar_width,
                      chat_rect.bottom};

class WindowSystemConformance : public testing::Test {
protected:
  void SetUp() override { desktop = win_test::open_desktop(); }

  win::WindowSystem& system() { return desktop->system(); }

  // Waits for the condition, on a loaded machine too; the owners of windows run meanwhile.
  template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      desktop->run_pending();
      if (condition()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Ours, placed beside the chat window and directly beneath it, then shown without activation.
  Handle place_beside(const ChatWindow& chat) {
    const auto ours = desktop->new_own_window(sidebar_width, 400);
    EXPECT_TRUE(win::set_window_pos_async(system(), ours, beside.left, beside.top, beside.width(),
                                          beside.height(), chat.window(), win::pos::no_activate));
    system().show_window(ours, ShowCommand::show_no_activate);
    return ours;
  }

  // Hidden windows (input-method windows of each program, for one) may lie between.
  std::optional<Handle> next_visible(Handle window) {
    return win::next_visible_window(system(), window, 96);
  }

  std::unique_ptr<win_test::Desktop> desktop;
};

TEST_F(WindowSystemConformance, FindsTheChatWindowByItsImageName) {
  const auto chat = desktop->start_chat_window("WeiXin.exe", chat_rect);
  const auto other = desktop->start_chat_window("notepad.exe", {0, 0, 1000, 700});

  EXPECT_EQ(system().window_process_id(chat->window()), chat->pid());
  EXPECT_EQ(system().process_image_name(chat->pid()), "WeiXin.exe");
  EXPECT_EQ(system().window_rect(chat->window()), chat_rect);
  EXPECT_EQ(win::window_title(system(), chat->window()), win::main_window_title);
  EXPECT_EQ(system().window_owner(chat->window()), std::nullopt);

  // The larger window of another program is passed over; letter case does not matter.
  EXPECT_EQ(win::enumerate_windows(system(), chat_images, 4),
            (std::vector<win::TargetWindow>{{chat->window(), chat->pid()}}));
  EXPECT_EQ(win::enumerate_windows(system(), {"NOTEPAD.EXE"}, 4),
            (std::vector<win::TargetWindow>{{other->window(), other->pid()}}));

  // Top of the stacking order first: the one started last.
  std::vector<Handle> order;
  EXPECT_TRUE(system().enum_windows([&](Handle window) {
    if (window == chat->window() || window == other->window()) {
      order.push_back(window);
    }
    return true;
  }));
  EXPECT_EQ(order, (std::vector<Handle>{other->window(), chat->window()}));
}

TEST_F(WindowSystemConformance, PlacesOursBesideTheChatWindowAndDirectlyBeneathIt) {
  const auto chat = desktop->start_chat_window("weixin.exe", chat_rect);
  const auto above = desktop->start_chat_window("notepad.exe", {0, 0, 500, 400});
  const auto ours = place_beside(*chat);
  EXPECT_TRUE(eventually([&] {
    return system().window_rect(ours) == beside && system().is_window_visible(ours);
  })) << testing::PrintToString(system().window_rect(ours));
  EXPECT_NE(system().foreground_window(), ours);
  // Showing may have raised ours (Wine does); the z-order repair puts it back beneath.
  const auto repair = [&] {
    EXPECT_TRUE(
        win::set_window_pos_async(system(), ours, 0, 0, 0, 0, chat->window(),
                                  win::pos::no_size | win::pos::no_move | win::pos::no_activate));
  };
  repair();
  EXPECT_TRUE(eventually([&] { return system().next_window(chat->window()) == ours; }));

  // Another window comes between; the repair puts ours back beneath without moving it.
  chat->raise();
  ASSERT_TRUE(eventually([&] { return next_visible(chat->window()) == above->window(); }));
  repair();
  EXPECT_TRUE(eventually([&] { return system().next_window(chat->window()) == ours; }));
  EXPECT_EQ(next_visible(ours), above->window());
  EXPECT_EQ(system().window_rect(ours), beside);
}

TEST_F(WindowSystemConformance, HidesOursWhileTheChatWindowIsMinimised) {
  const auto chat = desktop->start_chat_window("weixin.exe", chat_rect);
  const auto ours = place_beside(*chat);
  ASSERT_TRUE(eventually([&] { return system().is_window_visible(ours); }));

  chat->minimise();
  ASSERT_TRUE(eventually([&] { return system().is_iconic(chat->window()); }));
  EXPECT_TRUE(system().is_window_visible(chat->window()));
  const auto minimised = system().window_rect(chat->window());
  ASSERT_TRUE(minimised);
  if (desktop->traits().minimised_moves_off_screen) {
    EXPECT_LE(minimised->right, 0);
    EXPECT_LE(minimised->bottom, 0);
    // Too small to count: discovery no longer finds it.
    EXPECT_TRUE(win::enumerate_windows(system(), chat_images, 4).empty());
  } else {
    std::cout << "This desktop keeps a minimised window's geometry, as X11 does.\n";
    EXPECT_EQ(*minimised, chat_rect);
    EXPECT_EQ(win::enumerate_windows(system(), chat_images, 4).size(), 1u);
  }
  system().show_window(ours, ShowCommand::hide);
  EXPECT_TRUE(eventually([&] { return !system().is_window_visible(ours); }));
  EXPECT_TRUE(system().is_window(ours));

  chat->restore();
  ASSERT_TRUE(eventually([&] { return !system().is_iconic(chat->window()); }));
  EXPECT_EQ(system().window_rect(chat->window()), chat_rect);
  system().show_window(ours, ShowCommand::show_no_activate);
  EXPECT_TRUE(eventually([&] { return system().is_window_visible(ours); }));
  EXPECT_EQ(system().window_rect(ours), beside);
  EXPECT_NE(system().foreground_window(), ours);
}

TEST_F(WindowSystemConformance, WorkAreaAndDpiOfTheScreen) {
  const auto chat = desktop->start_chat_window("weixin.exe", chat_rect);
  const auto ours = desktop->new_own_window(sidebar_width, 400);
  EXPECT_EQ(system().monitor_work_area(chat->window()), desktop->screen_work_area());
  EXPECT_EQ(system().monitor_work_area(ours), desktop->screen_work_area());
  EXPECT_EQ(system().dpi_for_window(chat->window()), desktop->screen_dpi());
  EXPECT_EQ(system().dpi_for_window(ours), desktop->screen_dpi());
  EXPECT_EQ(system().dpi_for_window(0), 0u);
}

TEST_F(WindowSystemConformance, OursBecomesAToolWindowAndTakesItsCornerPreference) {
  const auto ours = desktop->new_own_window(sidebar_width, 400);
  const auto style = system().window_ex_style(ours);
  ASSERT_TRUE(style);
  const auto wanted = (*style & ~win::ex_style::app_window) | win::ex_style::tool_window;
  ASSERT_TRUE(system().set_window_ex_style(ours, wanted));
  EXPECT_EQ(system().window_ex_style(ours), wanted);
  EXPECT_TRUE(win::set_corner_preference(system(), ours, 1));

  // A handle that is no window's.
  const Handle none = 0x7ffff0;
  EXPECT_EQ(system().window_ex_style(none), std::nullopt);
  EXPECT_EQ(system().set_window_ex_style(none, wanted).error().code,
            win::error_invalid_window_handle);
  EXPECT_EQ(win::set_corner_preference(system(), none, 1).error().code,
            win::error_invalid_window_handle);
  EXPECT_EQ(win::set_window_pos_async(system(), none, 0, 0, 1, 1, std::nullopt, 0).error().code,
            win::error_invalid_window_handle);
}

// The start-up reads its process's creation time from the system's own clock of it.
TEST(ProcessFacts, CreationTimeIsThisRunsStart) {
  const auto created = win::process_creation_time();
  ASSERT_TRUE(created);
  const auto now = std::chrono::system_clock::now();
  EXPECT_LE(*created, now);
  EXPECT_GT(*created, now - std::chrono::hours(1));
}

// Titles come as UTF-16; each backend converts them with its platform's routines.
TEST(WindowTitleText, ConvertsToUtf8AndReplacesUnpairedSurrogates) {
  const struct {
    std::u16string units;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"\u5FAE\u4FE1", std::string(win::main_window_title)},
      {u"a\U0001F600z", "a\xF0\x9F\x98\x80z"},
      {{u'a', char16_t{0xD83D}, u'z'}, "a\xEF\xBF\xBDz"},
      {{char16_t{0xDE00}, char16_t{0xD83D}}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(win::utf8_from_utf16(c.units), c.utf8);
  }
}

TEST_F(WindowSystemConformance, NamedMutexIsHeldAcrossProcesses) {
  const auto name = "Local\\VornikConformance-" + std::to_string(win::current_process_id());
  {
    win_test::ChildProcess holder(NAMED_MUTEX_HOLDER_PROGRAM, {name});
    ASSERT_EQ(holder.read_line(), "held");
    EXPECT_TRUE(win::named_mutex_exists(name));
    EXPECT_FALSE(win::NamedMutex::create(name));
  }
  // The holder has ended.
  EXPECT_FALSE(win::named_mutex_exists(name));
  auto ours = win::NamedMutex::create(name);
  ASSERT_TRUE(ours);
  win_test::ChildProcess second(NAMED_MUTEX_HOLDER_PROGRAM, {name});
  EXPECT_EQ(second.read_line(), "busy");
}

} // namespace
