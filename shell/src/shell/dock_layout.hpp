// Where a sidebar goes beside the chat window it follows: on the right when it fits in the work
// area, else on the left, else against the work area's left edge; aligned with the target's top.
#pragma once

#include <cstdint>
#include <string_view>

#include "win/window_system.hpp"

namespace shell {

inline constexpr std::int32_t dock_gap = 8;
inline constexpr std::int32_t min_expanded_height = 200;

enum class DockSide { right, left, clamped };

struct DockLayout {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  DockSide side = DockSide::right;
  bool operator==(const DockLayout&) const = default;
};

DockLayout expanded_layout(const win::Rect& target, const win::Rect& work_area, std::int32_t width);
DockLayout collapsed_layout(const win::Rect& target, const win::Rect& work_area, std::int32_t size);
// "left" or "right": a clamped layout counts as left while it starts left of the target's right
// edge.
std::string_view resolve_side(const win::Rect& target, std::int32_t x, DockSide side);
// The edge of a collapsed sidebar for the target's DPI: 40 px at 96 DPI, scaled; 40 when the DPI
// is unknown (0), never below 1.
std::int32_t collapsed_square(std::uint32_t dpi);

} // namespace shell
