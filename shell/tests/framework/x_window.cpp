/*
 * Queries and drives the X server for UI tests, and no state is shared between calls. Each public
 * function opens its own display connection from the environment, does its work and closes it
 * again. inspect_x_window reads the width, the WM_CLASS class and the first window-type atom of a
 * window given as an integer handle. capture_screen and pass_window_over both read pixels through
 * one helper that copies a root-window region row by row; pass_window_over first maps a black
 * override-redirect window over that region.
 */
#include "x_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <thread>

namespace framework_test {

XWindowFacts inspect_x_window(std::int64_t handle) {
  XWindowFacts facts;
  // With no reachable display, every field keeps its default: zero width and empty strings.
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return facts;
  }
  const auto window = static_cast<::Window>(handle);
  XWindowAttributes attributes;
  // A zero return means failure, so the width stays 0.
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
  // Only one 32-bit item is asked for, so count is 1 exactly when the property exists, has type
  // ATOM and holds at least one atom.
  if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_WINDOW_TYPE", False), 0, 1,
                         False, XA_ATOM, &type, &format, &count, &left, &atoms) == Success &&
      count == 1) {
    char* name = XGetAtomName(display, *reinterpret_cast<Atom*>(atoms));
    facts.window_type = name;
    XFree(name);
  }
  // Freed outside the success test, since a buffer may come back even when count is not 1.
  if (atoms != nullptr) {
    XFree(atoms);
  }
  XCloseDisplay(display);
  return facts;
}

namespace {

std::vector<unsigned long> capture(Display* display, ScreenArea area) {
  std::vector<unsigned long> pixels;
  // Reading the root window gives what the screen shows over the area, whichever windows cover it.
  // A failed read yields an empty vector.
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  if (image == nullptr) {
    return pixels;
  }
  // Row-major order puts the pixel at (x, y) at index y * width + x; in a 4x2 area, (1, 1) is at
  // index 5 of 8.
  for (int y = 0; y < area.height; ++y) {
    for (int x = 0; x < area.width; ++x) {
      pixels.push_back(XGetPixel(image, x, y));
    }
  }
  XDestroyImage(image);
  return pixels;
}

} // namespace

std::vector<unsigned long> capture_screen(ScreenArea area) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return {};
  }
  auto pixels = capture(display, area);
  XCloseDisplay(display);
  return pixels;
}

std::vector<unsigned long> pass_window_over(ScreenArea area, std::chrono::milliseconds shown) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    return {};
  }
  XSetWindowAttributes attributes;
  // Override-redirect keeps a window manager from placing or decorating the window, so it covers
  // exactly the area.
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
  const auto cover = XCreateWindow(
      display, DefaultRootWindow(display), area.x, area.y, static_cast<unsigned>(area.width),
      static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  // Waits until the server has mapped the window before the display time starts.
  XSync(display, False);
  std::this_thread::sleep_for(shown);
  auto pixels = capture(display, area);
  XDestroyWindow(display, cover);
  XSync(display, False);
  XCloseDisplay(display);
  return pixels;
}

} // namespace framework_test
