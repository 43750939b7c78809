// Kept apart from the tests: Xlib's macros clash with GoogleTest.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "real_shell.hpp"

namespace page_shell_test {

bool click(std::int64_t window, int x, int y) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  const bool placed =
      XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), x, y,
                            &root_x, &root_y, &child) != 0;
  if (placed) {
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return placed;
}

} // namespace page_shell_test
