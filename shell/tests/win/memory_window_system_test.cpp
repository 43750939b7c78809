// The in-memory window system keeps the production desktop's rules that the shell relies on.
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "win/memory/memory_window_system.hpp"

namespace {

using win::Handle;
using win::Rect;
using win::ShowCommand;
using win::memory::MemoryWindowSystem;
namespace pos = win::pos;

// Stacking lists the top window first, so each window added lands above the ones added before it.
TEST(MemoryWindowSystem, PlacesAndOrdersAsFlagsSay) {
  MemoryWindowSystem system;
  const auto ours = system.add_window({.rect = {0, 0, 400, 600}});
  const auto target = system.add_window({.rect = {500, 100, 1300, 700}});
  const auto other = system.add_window({});
  ASSERT_EQ(system.stacking(), (std::vector<Handle>{other, target, ours}));

  // Placing ours after target leaves the order alone, since ours already lies beneath it; the rect
  // is origin plus size, 1308+420 = 1728 and 100+600 = 700.
  ASSERT_TRUE(system.set_window_pos(ours, target, 1308, 100, 420, 600, 0x4010));
  EXPECT_EQ(system.window(ours)->rect, (Rect{1308, 100, 1728, 700}));
  EXPECT_EQ(system.stacking(), (std::vector<Handle>{other, target, ours}));

  system.raise(ours);
  // With pos::no_size the zero width and height are ignored and the 420 by 600 size is kept:
  // 10+420 = 430 and 20+600 = 620.
  ASSERT_TRUE(system.set_window_pos(ours, std::nullopt, 10, 20, 0, 0, 0x4014 | pos::no_size));
  EXPECT_EQ(system.window(ours)->rect, (Rect{10, 20, 430, 620}));
  EXPECT_EQ(system.stacking().front(), ours);
  // These flags leave the rect as it was but still reorder, taking ours from the top back to just
  // beneath target.
  ASSERT_TRUE(system.set_window_pos(ours, target, 0, 0, 0, 0, 0x4013));
  EXPECT_EQ(system.window(ours)->rect, (Rect{10, 20, 430, 620}));
  EXPECT_EQ(system.stacking(), (std::vector<Handle>{other, target, ours}));
}

TEST(MemoryWindowSystem, HeldChangesWaitForThePump) {
  MemoryWindowSystem system;
  const auto ours = system.add_window({.rect = {0, 0, 400, 600}, .visible = false});
  std::vector<std::pair<Handle, std::int32_t>> resized;
  system.on_size_change([&](Handle window, std::int32_t width, std::int32_t) {
    resized.emplace_back(window, width);
  });
  // While changes are held, the placement and the show are queued: the rect, visibility and size
  // callback stay untouched until pump applies them.
  system.hold_changes(true);
  ASSERT_TRUE(system.set_window_pos(ours, std::nullopt, 5, 5, 480, 600, 0x4014));
  system.show_window(ours, ShowCommand::show_no_activate);
  EXPECT_EQ(system.window(ours)->rect.width(), 400);
  EXPECT_FALSE(system.is_window_visible(ours));
  EXPECT_TRUE(resized.empty());

  // pump reports the two queued changes it applied, and the callback sees the width of 480 once.
  EXPECT_EQ(system.pump(), 2u);
  EXPECT_EQ(system.window(ours)->rect, (Rect{5, 5, 485, 605}));
  EXPECT_TRUE(system.is_window_visible(ours));
  EXPECT_EQ(resized, (std::vector<std::pair<Handle, std::int32_t>>{{ours, 480}}));
  // A move that keeps the size is no resize.
  system.hold_changes(false);
  ASSERT_TRUE(system.set_window_pos(ours, std::nullopt, 50, 5, 480, 600, 0x4014));
  EXPECT_EQ(resized.size(), 1u);
}

TEST(MemoryWindowSystem, MinimisedWindowsStayVisible) {
  MemoryWindowSystem system;
  const auto window = system.add_window({.rect = {100, 100, 900, 700}});
  const auto kept = system.add_window({.rect = {100, 100, 900, 700}});
  // kept, minimised with true, keeps its rect; window is moved to a 160 by 28 rect at -32000,
  // -32000 and stays visible.
  system.minimise(window);
  system.minimise(kept, true);
  EXPECT_TRUE(system.is_window_visible(window));
  EXPECT_TRUE(system.is_iconic(window));
  EXPECT_EQ(system.window_rect(window), (Rect{-32000, -32000, -31840, -31972}));
  EXPECT_EQ(system.window_rect(kept), (Rect{100, 100, 900, 700}));
  system.restore(window);
  EXPECT_FALSE(system.is_iconic(window));
  EXPECT_EQ(system.window_rect(window), (Rect{100, 100, 900, 700}));

  // After destruction the handle is no window, is not visible, has process id 0, and
  // set_window_pos fails with the invalid-handle code.
  system.destroy_window(window);
  EXPECT_FALSE(system.is_window(window));
  EXPECT_FALSE(system.is_window_visible(window));
  EXPECT_EQ(system.window_process_id(window), 0u);
  EXPECT_EQ(system.set_window_pos(window, std::nullopt, 0, 0, 1, 1, 0).error().code,
            win::error_invalid_window_handle);
}

TEST(MemoryWindowSystem, NearestMonitorsWorkArea) {
  MemoryWindowSystem system;
  const Rect left_work{0, 0, 1920, 1040};
  const Rect right_work{1920, 0, 3840, 1080};
  system.add_monitor({{0, 0, 1920, 1080}, left_work});
  system.add_monitor({{1920, 0, 3840, 1080}, right_work});
  // The largest overlap picks the monitor: 1500 to 2400 has 420 pixels left of 1920 and 480 right
  // of it; 1520 to 2320 has 400 on each side, so the first monitor added wins; without overlap the
  // closest is taken.
  const struct {
    Rect window;
    Rect work;
  } cases[] = {
      {{100, 100, 900, 700}, left_work},
      {{1500, 100, 2400, 700}, right_work}, // more of it on the right
      {{1520, 100, 2320, 700}, left_work},  // equal overlap: the first monitor
      {{5000, 100, 5800, 700}, right_work}, // none: the closest
      {{-900, -700, -100, -100}, left_work},
  };
  for (const auto& c : cases) {
    const auto window = system.add_window({.rect = c.window});
    EXPECT_EQ(system.monitor_work_area(window), c.work);
  }
  // With no monitor added there is no work area to give.
  MemoryWindowSystem none;
  EXPECT_EQ(none.monitor_work_area(none.add_window({})), std::nullopt);
}

} // namespace
