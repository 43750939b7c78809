// What the X server knows of a window (kept apart: Xlib's macros clash with GoogleTest).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace framework_test {

struct XWindowFacts {
  int width = 0;
  std::string class_name;  // the class part of WM_CLASS
  std::string window_type; // the first _NET_WM_WINDOW_TYPE atom
};

XWindowFacts inspect_x_window(std::int64_t handle);

struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The pixels of `area` as the screen shows them: read from the root window, row by row.
std::vector<unsigned long> capture_screen(ScreenArea area);

// Maps an override-redirect window of solid black over `area`, as a tooltip or a passing window
// would, and destroys it after `shown`. Returns what the screen showed under it meanwhile.
std::vector<unsigned long> pass_window_over(ScreenArea area, std::chrono::milliseconds shown);

} // namespace framework_test
