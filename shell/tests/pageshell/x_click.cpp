// Kept apart from the tests: Xlib's macros clash with GoogleTest.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include "real_shell.hpp"

namespace page_shell_test {

namespace {

// Moves the pointer to (x, y) inside `window`, then does `then` on the display.
template <class Then> bool at_point(std::int64_t window, int x, int y, Then then) {
  // Each call opens its own connection to the display named by the environment and closes it
  // before returning, so no Xlib state outlives the call. Without a display nothing is sent and
  // the result is false.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return false;
  }
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  // XTranslateCoordinates turns the point inside `window` into root-window coordinates, which the
  // XTest motion event needs. A zero result means the point could not be placed, and then no event
  // is faked.
  const bool placed =
      XTranslateCoordinates(display, static_cast<Window>(window), DefaultRootWindow(display), x, y,
                            &root_x, &root_y, &child) != 0;
  if (placed) {
    // Screen -1 means the current screen. The pointer moves first so that whatever `then` sends
    // lands at this point.
    XTestFakeMotionEvent(display, -1, root_x, root_y, CurrentTime);
    then(display);
    // XSync flushes the faked events and waits for the server to handle them, so they have taken
    // effect before the display is closed.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return placed;
}

} // namespace

bool click(std::int64_t window, int x, int y) {
  return at_point(window, x, y, [](Display* display) {
    // Button 1 is pressed and released at the same point with no pause between, which the window
    // sees as one click.
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
  });
}

bool move_pointer(std::int64_t window, int x, int y) {
  // An empty action leaves only the pointer motion.
  return at_point(window, x, y, [](Display*) {});
}

int shown_tooltips() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    // A missing display reads as a screen with no tooltips.
    return 0;
  }
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  int shown = 0;
  // Only direct children of the root window are examined.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
    for (unsigned i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      if (XGetWindowAttributes(display, children[i], &attributes) == 0 ||
          attributes.map_state != IsViewable) {
        continue;
      }
      Atom actual = 0;
      int format = 0;
      unsigned long items = 0;
      unsigned long after = 0;
      unsigned char* value = nullptr;
      // Reads at most one 32-bit item of the window-type property as an ATOM, so only the first
      // listed type is compared.
      if (XGetWindowProperty(display, children[i], type, 0, 1, False, XA_ATOM, &actual, &format,
                             &items, &after, &value) == Success &&
          value != nullptr) {
        // The window counts only when exactly one atom came back and it is the tooltip type.
        shown += items == 1 && *reinterpret_cast<Atom*>(value) == tooltip ? 1 : 0;
        XFree(value);
      }
    }
    XFree(children);
  }
  XCloseDisplay(display);
  return shown;
}

} // namespace page_shell_test
