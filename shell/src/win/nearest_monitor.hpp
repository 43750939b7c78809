// Which monitor a window belongs to: the one it overlaps most, else the closest one.
#pragma once

#include <cstddef>
#include <span>

#include "win/window_system.hpp"

namespace win {

// The index of the nearest of `monitors` (the first on a tie); `monitors` is not empty.
std::size_t nearest_monitor(const Rect& window, std::span<const Rect> monitors);

} // namespace win
