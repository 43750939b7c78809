// The window system of the Windows desktop, on the system's own calls. Queries answer on the
// calling thread; placing and showing go to the thread that owns the window, as the system does.
#pragma once

#include <memory>

#include "win/window_system.hpp"

namespace win::win32 {

std::unique_ptr<WindowSystem> open_window_system();

} // namespace win::win32
