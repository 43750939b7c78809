// What the X server knows of a window (kept apart: Xlib's macros clash with GoogleTest).
#pragma once

#include <cstdint>
#include <string>

namespace framework_test {

struct XWindowFacts {
  int width = 0;
  std::string class_name;  // the class part of WM_CLASS
  std::string window_type; // the first _NET_WM_WINDOW_TYPE atom
};

XWindowFacts inspect_x_window(std::int64_t handle);

} // namespace framework_test
