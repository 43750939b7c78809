// A sidebar is a tool window: no taskbar button, no app-window style.
#pragma once

#include "win/window_system.hpp"

namespace shell {

// Clears the app-window bit and sets the tool-window bit; when that changes the style, writes it
// and refreshes the frame (asynchronously). Failures are dropped.
void ensure_tool_window_style(win::WindowSystem& system, win::Handle window);

} // namespace shell
