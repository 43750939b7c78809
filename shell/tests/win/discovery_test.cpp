// Finding the chat windows, on the in-memory window system.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "win/discovery.hpp"
#include "win/memory/memory_window_system.hpp"

namespace {

using win::Handle;
using win::Rect;
using win::TargetWindow;
using win::memory::MemoryWindowSystem;
using win::memory::WindowSpec;

// The exact title discovery ranks as the chat client's main window, above any size.
const std::u16string main_title = u"\u5FAE\u4FE1";
const std::vector<std::string> chat_names = {"weixin.exe", "wechat.exe"};

// A rectangle at (100, 50) with the given size, so sized(400, 300) is {100, 50, 500, 350}.
Rect sized(std::int32_t width, std::int32_t height) {
  return {100, 50, 100 + width, 50 + height};
}

class Discovery : public testing::Test {
protected:
  // Windows are added bottom first, so the last one added is enumerated first.
  Handle chat_window(std::uint32_t pid, WindowSpec spec = {}) {
    // Every helper-made window belongs to a process named weixin.exe, so only its spec decides
    // whether it is found.
    spec.pid = pid;
    system.set_image_name(pid, "weixin.exe");
    return system.add_window(spec);
  }
  // Limit 4 by default. The result comes ordered best process first.
  std::vector<TargetWindow> found(std::size_t limit = 4) {
    return win::enumerate_windows(system, chat_names, limit);
  }
  MemoryWindowSystem system;
};

TEST_F(Discovery, KeepsTheBestWindowOfEachProcess) {
  // The main title outranks a larger window; an unowned one an owned one; then the larger area;
  // then the one enumerated first.
  const auto owner = chat_window(1);
  const auto larger = chat_window(10, {.rect = sized(1200, 900)});
  const auto titled = chat_window(10, {.rect = sized(500, 400), .title = main_title});
  const auto owned = chat_window(20, {.rect = sized(1200, 900), .owner = owner});
  const auto unowned = chat_window(20, {.rect = sized(500, 400)});
  const auto big = chat_window(30, {.rect = sized(700, 500)});
  chat_window(30, {.rect = sized(600, 500)});
  const auto second_equal = chat_window(40, {.rect = sized(600, 500)});
  const auto first_equal = chat_window(40, {.rect = sized(600, 500)});
  (void)larger;
  (void)owned;
  (void)second_equal;

  // Limit 10 leaves room for every process, so the checks concern the choice within each process.
  // front shows the titled window also puts its process first.
  const auto targets = win::enumerate_windows(system, chat_names, 10);
  EXPECT_THAT(targets, testing::Contains(TargetWindow{titled, 10}));
  EXPECT_THAT(targets, testing::Contains(TargetWindow{unowned, 20}));
  EXPECT_THAT(targets, testing::Contains(TargetWindow{big, 30}));
  EXPECT_THAT(targets, testing::Contains(TargetWindow{first_equal, 40}));
  EXPECT_EQ(targets.front(), (TargetWindow{titled, 10}));
}

TEST_F(Discovery, RanksProcessesAndKeepsTheLimit) {
  // Five processes; ties keep ascending process ids.
  const auto small = chat_window(50, {.rect = sized(400, 300)});
  const auto tie_high = chat_window(44, {.rect = sized(800, 600)});
  const auto tie_low = chat_window(7, {.rect = sized(800, 600)});
  const auto largest = chat_window(60, {.rect = sized(1600, 1000)});
  const auto main = chat_window(90, {.rect = sized(400, 300), .title = main_title});
  (void)small;

  EXPECT_EQ(found(4),
            (std::vector<TargetWindow>{{main, 90}, {largest, 60}, {tie_low, 7}, {tie_high, 44}}));
  // A limit of 0 returns nothing.
  EXPECT_EQ(found(0), std::vector<TargetWindow>{});
}

TEST_F(Discovery, SizeVisibilityAndProcessFilters) {
  struct Case {
    const char* what;
    WindowSpec spec;
    bool found;
  };
  // The minimum is 400 x 300 inclusive, and one pixel less either way drops the window. Hidden
  // windows are dropped, while minimised and tool windows still count.
  const Case cases[] = {
      {"400 x 300", {.rect = sized(400, 300)}, true},
      {"399 wide", {.rect = sized(399, 600)}, false},
      {"299 high", {.rect = sized(800, 299)}, false},
      {"hidden", {.visible = false}, false},
      {"minimised but shown", {.iconic = true}, true},
      {"a tool window", {.ex_style = win::ex_style::tool_window}, true},
  };
  for (const auto& c : cases) {
    // A fresh system per case, so no other window competes.
    MemoryWindowSystem fresh;
    auto spec = c.spec;
    spec.pid = 5;
    fresh.set_image_name(5, "weixin.exe");
    fresh.add_window(spec);
    EXPECT_EQ(win::enumerate_windows(fresh, chat_names, 4).size(), c.found ? 1u : 0u) << c.what;
  }
}

TEST_F(Discovery, MatchesImageNamesByAsciiCaseOnly) {
  struct Case {
    const char* image;
    bool matches;
  };
  // Names must match whole, with only ASCII letters folded. A prefix, a trailing space, a cut
  // extension, a non-ASCII letter or an empty name all fail.
  const Case cases[] = {
      {"weixin.exe", true},   {"WEIXIN.EXE", true}, {"WeChat.exe", true},  {"xweixin.exe", false},
      {"weixin.exe ", false}, {"weixin.ex", false}, {"wechat.exé", false}, {"", false},
  };
  for (const auto& c : cases) {
    MemoryWindowSystem fresh;
    fresh.set_image_name(3, c.image);
    fresh.add_window({.pid = 3});
    EXPECT_EQ(win::enumerate_windows(fresh, chat_names, 4).size(), c.matches ? 1u : 0u) << c.image;
  }
  // Non-ASCII bytes are compared as they are: the same multi-byte letter with different ASCII case
  // matches, and different bytes do not.
  EXPECT_TRUE(win::image_name_matches("W\xC3\x89.exe", "w\xC3\x89.EXE"));
  EXPECT_FALSE(win::image_name_matches("w\xC3\xA9.exe", "w\xC3\x89.exe"));
}

TEST_F(Discovery, OnlyTheGivenNames) {
  chat_window(1);
  // The pid 1 window is named weixin.exe yet is not found when only other.exe is asked for. An
  // empty list finds nothing.
  system.set_image_name(2, "other.exe");
  const auto other = system.add_window({.pid = 2});
  EXPECT_TRUE(win::enumerate_windows(system, {}, 4).empty());
  EXPECT_TRUE(win::enumerate_windows(system, {"qq.exe"}, 4).empty());
  EXPECT_EQ(win::enumerate_windows(system, {"other.exe"}, 4),
            (std::vector<TargetWindow>{{other, 2}}));
}

TEST_F(Discovery, SkipsWindowsWhoseProcessCannotBeRead) {
  // No image (the process cannot be opened), a process id of 0 on the first or the second
  // question; the second answer is the one recorded.
  system.add_window({.pid = 8});
  const auto first_zero = chat_window(9);
  system.queue_pid_answers(first_zero, {0});
  const auto second_zero = chat_window(11);
  system.queue_pid_answers(second_zero, {11, 0});
  const auto moved = chat_window(12);
  system.queue_pid_answers(moved, {12, 13});
  EXPECT_EQ(found(), (std::vector<TargetWindow>{{moved, 13}}));
}

TEST_F(Discovery, UsesWhatAFailedWalkFound) {
  const auto lower = chat_window(1);
  const auto upper = chat_window(2);
  (void)lower;
  // The walk fails after one window, which is upper because the last added is enumerated first.
  // What it found is still returned.
  system.fail_enumeration_after(1);
  EXPECT_EQ(found(), (std::vector<TargetWindow>{{upper, 2}}));
}

TEST_F(Discovery, MainTitleIsExactlyTheTwoCharacters) {
  const struct {
    std::u16string title;
    bool main;
  } cases[] = {{main_title, true},
               {main_title + u" ", false},
               {main_title + u"x", false},
               {u"\u5FAE", false},
               {u"", false}};
  for (const auto& c : cases) {
    MemoryWindowSystem fresh;
    fresh.set_image_name(1, "weixin.exe");
    fresh.set_image_name(2, "weixin.exe");
    const auto titled = fresh.add_window({.pid = 1, .rect = sized(400, 300), .title = c.title});
    const auto large = fresh.add_window({.pid = 2, .rect = sized(1000, 800)});
    // With limit 1 only the best window comes back. The titled 400x300 window wins only for the
    // exact title, otherwise the 1000x800 one does.
    EXPECT_EQ(win::enumerate_windows(fresh, chat_names, 1).front().hwnd, c.main ? titled : large);
  }
}

TEST(WindowTitle, ConvertsToUtf8) {
  MemoryWindowSystem system;
  const std::u16string long_title(600, u'a');
  const struct {
    std::u16string title;
    std::string utf8;
  } cases[] = {
      {u"\u5FAE\u4FE1", "\xE5\xBE\xAE\xE4\xBF\xA1"},
      {std::u16string(u"a") + char16_t(0xD800) + u"b", "a\xEF\xBF\xBD"
                                                       "b"},
      {std::u16string(1, char16_t(0xDC00)), "\xEF\xBF\xBD"},
      {u"", ""},
      {long_title, std::string(511, 'a')},
  };
  // A lone high surrogate becomes the replacement character and the following b is kept. A lone
  // low surrogate gives the same character. A 600-unit title comes back as 511 bytes.
  for (const auto& c : cases) {
    const auto window = system.add_window({.title = c.title});
    EXPECT_EQ(win::window_title(system, window), c.utf8);
  }
  // An unknown handle gives an empty title.
  EXPECT_EQ(win::window_title(system, 0x7777), "");
}

TEST(NextVisibleWindow, LooksDownAtMostTheGivenSteps) {
  MemoryWindowSystem system;
  std::vector<Handle> hidden;
  const auto bottom = system.add_window({});
  for (int i = 0; i < 100; ++i) {
    hidden.push_back(system.add_window({.visible = false}));
  }
  // From the top the stack is start, the 100 hidden windows, then bottom.
  const auto start = system.add_window({});

  EXPECT_EQ(win::next_visible_window(system, start, 0), std::nullopt);
  EXPECT_EQ(system.next_window_calls(), 0u);
  // 96 steps cover only hidden windows. The call count shows one next-window call per step and
  // none for 0 steps.
  EXPECT_EQ(win::next_visible_window(system, start, 96), std::nullopt);
  EXPECT_EQ(system.next_window_calls(), 96u);
  // 101 steps pass the 100 hidden windows and reach bottom.
  EXPECT_EQ(win::next_visible_window(system, start, 101), bottom);
  // Nothing lies below bottom, and an unknown start finds nothing.
  EXPECT_EQ(win::next_visible_window(system, bottom, 96), std::nullopt);
  EXPECT_EQ(win::next_visible_window(system, 0x7777, 96), std::nullopt);
  system.update(hidden[50], [](WindowSpec& spec) { spec.visible = true; });
  // Looking down from start, hidden[50] is the 50th window, within 96 steps.
  EXPECT_EQ(win::next_visible_window(system, start, 96), hidden[50]);
}

TEST(Helpers, PassTheirFixedFlagsAndValues) {
  MemoryWindowSystem system;
  const auto window = system.add_window({});
  ASSERT_TRUE(win::set_window_pos_async(system, window, 1, 2, 300, 400, std::nullopt, 0x14));
  ASSERT_TRUE(win::set_corner_preference(system, window, 0));
  ASSERT_TRUE(win::set_corner_preference(system, window, 2));
  win::open_url(system, "https://example.test/a?b=$(c)");
  EXPECT_EQ(win::set_corner_preference(system, 0x7777, 1).error().code,
            win::error_invalid_window_handle);
  EXPECT_EQ(win::set_window_pos_async(system, 0x7777, 0, 0, 1, 1, window, 0).error().code,
            win::error_invalid_window_handle);

  using namespace win::memory;
  // Only the four successful calls are recorded. Corner values 0 and 2 map to do_not_round and
  // round_small, the URL passes unchanged, and the flags 0x14 come out as 0x4014.
  EXPECT_EQ(system.calls(),
            (std::vector<Call>{PosCall{window, std::nullopt, 1, 2, 300, 400, 0x4014},
                               CornerCall{window, win::CornerPreference::do_not_round},
                               CornerCall{window, win::CornerPreference::round_small},
                               OpenCall{"https://example.test/a?b=$(c)"}}));
}

} // namespace
