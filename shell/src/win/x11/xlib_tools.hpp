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
// The 32-bit items of a property of the given type; nothing when it is absent or unreadable.
std::optional<std::vector<unsigned long>> long_property(Display* display, ::Window window,
                                                        Atom property, Atom type);
std::optional<std::string> byte_property(Display* display, ::Window window, Atom property,
                                         Atom type);
// Bottom of the stacking order first.
std::optional<std::vector<::Window>> children(Display* display, ::Window window);
// The child of the root that holds the window (its frame under a window manager).
std::optional<::Window> top_level_of(Display* display, ::Window window);
// The client window inside a top-level frame: the one that carries WM_STATE, else the frame.
::Window client_of(Display* display, ::Window frame);
bool window_manager_running(Display* display);
// Puts the window directly below `sibling`, or on top when there is none. A window manager is
// asked, and may ignore the sibling; without one the server does it exactly.
void restack(Display* display, ::Window window, std::optional<::Window> sibling);

} // namespace win::x11
