#include "x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace framework_test {

XWindowFacts inspect_x_window(std::int64_t handle) {
  XWindowFacts facts;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return facts;
  }
  const auto window = static_cast<::Window>(handle);
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) != 0) {
    facts.width = attributes.width;
  }
  XClassHint hint;
  if (XGetClassHint(display, window, &hint) != 0) {
    facts.class_name = hint.res_class;
    XFree(hint.res_name);
    XFree(hint.res_class);
  }
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* atoms = nullptr;
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 1,
                         False, XA_ATOM, &type, &format, &count, &left, &atoms) == Success &&
      count == 1) {
    char* name = XGetAtomName(display, *reinterpret_cast<Atom*>(atoms));
    facts.window_type = name;
    XFree(name);
  }
  if (atoms != nullptr) {
    XFree(atoms);
  }
  XCloseDisplay(display);
  return facts;
}

} // namespace framework_test
