/*
 * Tests the pure functions that place a sidebar beside a target window inside a monitor's work
 * area, for both the expanded and the collapsed sidebar. They also cover how a clamped placement
 * is reported as a side, and how the collapsed square scales with DPI. Rects are given as left,
 * top, right and bottom, and layouts as x, y, width, height and side.
 */
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "shell/dock_layout.hpp"

namespace {

using shell::DockLayout;
using shell::DockSide;

constexpr win::Rect work_area{0, 0, 1920, 1040};
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();

// The rows show the rule. Right is used when target.right + 8 + width fits, for example 1512 + 8 +
// 400 = 1920, while 1513 gives 1921 and falls to the left at 600 - 8 - 400 = 192. Otherwise the
// sidebar sits against the work area's left edge with the work area's height. The height is the
// target's, but at least 200, and y is the target's top even past the work area's bottom. The last
// row shows that edges near INT32_MAX do not overflow.
TEST(DockLayout, RightWhenItFitsElseLeftElseAgainstTheWorkAreaEdge) {
  struct Row {
    const char* name;
    win::Rect target;
    win::Rect work;
    DockLayout expected;
  };
  const Row rows[] = {
      {"room on the right", {0, 0, 1000, 700}, work_area, {1008, 0, 400, 700, DockSide::right}},
      {"right edge exactly reached",
       {0, 10, 1512, 710},
       work_area,
       {1520, 10, 400, 700, DockSide::right}},
      {"one pixel short on the right",
       {600, 10, 1513, 710},
       work_area,
       {192, 10, 400, 700, DockSide::left}},
      {"no room on the right", {1000, 0, 2000, 700}, work_area, {592, 0, 400, 700, DockSide::left}},
      {"target covers the work area",
       {0, 0, 1920, 1040},
       work_area,
       {0, 0, 400, 1040, DockSide::clamped}},
      {"second monitor",
       {1920, 0, 3840, 1040},
       {1920, 0, 3840, 1040},
       {1920, 0, 400, 1040, DockSide::clamped}},
      {"low target", {0, 0, 1000, 150}, work_area, {1008, 0, 400, 200, DockSide::right}},
      {"200 high", {0, 0, 1000, 200}, work_area, {1008, 0, 400, 200, DockSide::right}},
      {"201 high", {0, 0, 1000, 201}, work_area, {1008, 0, 400, 201, DockSide::right}},
      {"not fitted vertically",
       {0, 900, 1000, 1600},
       work_area,
       {1008, 900, 400, 700, DockSide::right}},
      {"edges at the end of the range",
       {i32_max - 1000, 0, i32_max - 100, 700},
       {0, 0, i32_max, 1040},
       {i32_max - 1408, 0, 400, 700, DockSide::left}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(shell::expanded_layout(row.target, row.work, 400), row.expected) << row.name;
  }
}

// The square follows the same rule. With 1880 + 8 + 40 past 1920 and 0 - 8 - 40 past the left
// edge, it is clamped to 0, 0.
TEST(DockLayout, CollapsedIsASquareOnTheSameRule) {
  EXPECT_EQ(shell::collapsed_layout({0, 0, 1000, 700}, work_area, 60),
            (DockLayout{1008, 0, 60, 60, DockSide::right}));
  EXPECT_EQ(shell::collapsed_layout({0, 0, 1880, 150}, work_area, 40),
            (DockLayout{0, 0, 40, 40, DockSide::clamped}));
}

// Right and left layouts keep their side. In the clamped rows, x at or past the target's right
// edge reads as right, and anything else as left.
TEST(DockLayout, ResolvedSideIsAlwaysLeftOrRight) {
  struct Row {
    win::Rect target;
    std::int32_t x;
    DockSide side;
    const char* expected;
  };
  const Row rows[] = {
      {{0, 0, 1000, 700}, 1008, DockSide::right, "right"},
      {{1000, 0, 2000, 700}, 592, DockSide::left, "left"},
      {{0, 0, 1920, 1040}, 0, DockSide::clamped, "left"},
      {{-1000, 0, -600, 700}, 0, DockSide::clamped, "right"},
      {{-1000, 0, 0, 700}, 0, DockSide::clamped, "right"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(shell::resolve_side(row.target, row.x, row.side), row.expected) << row.x;
  }
}

// The size is 40 at 96 DPI, scaled and rounded to the nearest pixel: 4 × 40 / 96 = 1.67 gives 2,
// and 3 gives 1.25, so 1. The result is never below 1, and 0 DPI is treated as 96. At the largest
// DPI the product is computed without 32-bit overflow: 4294967295 × 40 / 96 gives 1789569706.
TEST(DockLayout, CollapsedSquareScalesWithTheTargetDpi) {
  struct Row {
    std::uint32_t dpi;
    std::int32_t size;
  };
  const Row rows[] = {
      {96, 40},  {120, 50}, {144, 60},
      {192, 80}, {0, 40},   {1, 1},
      {3, 1},    {4, 2},    {std::numeric_limits<std::uint32_t>::max(), 1'789'569'706}};
  for (const auto& row : rows) {
    EXPECT_EQ(shell::collapsed_square(row.dpi), row.size) << row.dpi;
  }
}

} // namespace
