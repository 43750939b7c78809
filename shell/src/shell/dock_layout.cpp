/*
 * Computes where a sidebar docks beside its target window, expanded or collapsed, and which side
 * that counts as. Both layouts share one docking routine that works in 64-bit arithmetic and
 * saturates x back to 32 bits. The collapsed edge is scaled from the DPI.
 */
#include "shell/dock_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {

namespace {

constexpr std::int64_t i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t i32_max = std::numeric_limits<std::int32_t>::max();

// Clamps into the 32-bit range instead of wrapping, so an out-of-range edge lands on the nearest
// representable value.
std::int32_t saturate(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp(value, i32_min, i32_max));
}

// Wide arithmetic, so that no edge near the end of the 32-bit range can overflow.
DockLayout dock(const win::Rect& target, const win::Rect& work_area, std::int32_t width,
                std::int32_t height) {
  const std::int64_t w = width;
  DockLayout layout{.y = target.top, .width = width, .height = height};
  std::int64_t x = std::int64_t{target.right} + dock_gap;
  layout.side = DockSide::right;
  // Right fails when the sidebar would pass the work area's right edge; e.g. target right 1800,
  // width 340, work right 1920: 1800+8+340=2148 > 1920, so left is tried.
  if (x + w > work_area.right) {
    x = std::int64_t{target.left} - dock_gap - w;
    layout.side = DockSide::left;
  }
  if (x < work_area.left) {
    x = work_area.left;
    layout.side = DockSide::clamped;
  }
  layout.x = saturate(x);
  return layout;
}

} // namespace

DockLayout expanded_layout(const win::Rect& target, const win::Rect& work_area,
                           std::int32_t width) {
  const std::int64_t target_height = std::int64_t{target.bottom} - target.top;
  // A target under 200 px tall, or with inverted edges, gets the 200 px minimum height.
  const std::int64_t height =
      target_height < min_expanded_height + 1 ? min_expanded_height : target_height;
  return dock(target, work_area, width, saturate(height));
}

DockLayout collapsed_layout(const win::Rect& target, const win::Rect& work_area,
                            std::int32_t size) {
  return dock(target, work_area, size, size);
}

std::string_view resolve_side(const win::Rect& target, std::int32_t x, DockSide side) {
  switch (side) {
  case DockSide::right:
    return "right";
  case DockSide::left:
    return "left";
  case DockSide::clamped:
    break;
  }
  return x < target.right ? "left" : "right";
}

std::int32_t collapsed_square(std::uint32_t dpi) {
  constexpr std::int32_t square_at_96 = 40;
  if (dpi == 0) {
    return square_at_96;
  }
  // At most about 1.8e9 for the largest DPI, so the rounded value fits.
  const auto size = static_cast<std::int32_t>(std::lround(dpi / 96.0 * square_at_96));
  return size < 2 ? 1 : size;
}

} // namespace shell
