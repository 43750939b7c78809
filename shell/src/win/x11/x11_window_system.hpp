// The window system of an X11 desktop, on a connection of its own. Queries answer on the
// calling thread; changes go to the GTK main thread, which owns the shell's windows.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "win/window_system.hpp"

namespace win::x11 {

// Connects to `display_name` (the DISPLAY variable when empty).
std::expected<std::unique_ptr<WindowSystem>, std::string>
open_window_system(const std::string& display_name = {});

} // namespace win::x11
