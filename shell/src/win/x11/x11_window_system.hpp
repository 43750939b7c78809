// The window system of an X11 desktop, on a connection of its own. Queries answer on the
// calling thread; changes go to the GTK main thread, which owns the shell's windows.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "win/window_system.hpp"

namespace win::x11 {

// Hands a closure to the thread that runs the GTK main loop; false when the closure was dropped.
using PostToMain = std::function<bool(std::function<void()>)>;

// Connects to `display_name` (the DISPLAY variable when empty); changes to windows go through
// `post_to_main`.
std::expected<std::unique_ptr<WindowSystem>, Error>
open_window_system(PostToMain post_to_main, const std::string& display_name = {});

} // namespace win::x11
