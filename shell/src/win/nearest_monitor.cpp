/*
 * Picks the monitor with the largest overlap with the window and, only when no monitor overlaps
 * it, the one whose edges are closest.
 */
#include "win/nearest_monitor.hpp"

#include <algorithm>
#include <cstdint>

namespace win {
namespace {

std::int64_t overlap(const Rect& a, const Rect& b) {
  // Computed in 64 bits so the product of two 32-bit spans cannot overflow; rectangles that only
  // touch overlap 0.
  const std::int64_t width = std::int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left);
  const std::int64_t height = std::int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

std::int64_t gap(std::int32_t low_end, std::int32_t high_start) {
  return std::max<std::int64_t>(0, std::int64_t{high_start} - low_end);
}

std::int64_t distance_squared(const Rect& a, const Rect& b) {
  // Edge gaps are 0 on an axis where the rectangles overlap: window {0, 0, 100, 100} and monitor
  // {200, 50, 300, 150} give dx 100 and dy 0, so 10000.
  const auto dx = std::max(gap(a.right, b.left), gap(b.right, a.left));
  const auto dy = std::max(gap(a.bottom, b.top), gap(b.bottom, a.top));
  return dx * dx + dy * dy;
}

} // namespace

std::size_t nearest_monitor(const Rect& window, std::span<const Rect> monitors) {
  const auto nearest =
      std::min_element(monitors.begin(), monitors.end(), [&window](const Rect& a, const Rect& b) {
        const auto overlap_a = overlap(window, a);
        const auto overlap_b = overlap(window, b);
        if (overlap_a != overlap_b) {
          return overlap_a > overlap_b;
        }
        return overlap_a == 0 && distance_squared(window, a) < distance_squared(window, b);
      });
  return static_cast<std::size_t>(nearest - monitors.begin());
}

} // namespace win
