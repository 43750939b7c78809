// Small Xlib helpers shared by the window system's connection and the GTK main thread's.
// Each call is one or a few round trips; failures answer nothing rather than raising errors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <X11/Xlib.h>

namespace win::x11 {

inline constexpr long iconic_state = 3;

Atom atom(Display* display, const char* name);

// A property as the server holds it: its type, its item size in bits (8, 16 or 32) and its
// items as Xlib hands them over (32-bit items as longs).
struct Property {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  std::string data;
};
// Nothing when it is absent, unreadable or of another type (any type for AnyPropertyType).
std::optional<Property> read_property(Display* display, ::Window window, Atom property, Atom type);
std::optional<std::vector<unsigned long>> long_items(const std::optional<Property>& property);
std::optional<std::string> byte_items(const std::optional<Property>& property);
// The 32-bit items of a property of the given type; nothing when it is absent or unreadable.
std::optional<std::vector<unsigned long>> long_property(Display* display, ::Window window,
                                                        Atom property, Atom type);
std::optional<std::string> byte_property(Display* display, ::Window window, Atom property,
                                         Atom type);
// Bottom of the stacking order first.
std::optional<std::vector<::Window>> children(Display* display, ::Window window);
// The child of the root that holds the window (its frame under a window manager).
std::optional<::Window> top_level_of(Display* display, ::Window window);
bool window_manager_running(Display* display);
// Puts the window directly below `sibling`, or on top when there is none. A window manager is
// asked, and may ignore the sibling; without one the server does it exactly.
void restack(Display* display, ::Window window, std::optional<::Window> sibling);

} // namespace win::x11
