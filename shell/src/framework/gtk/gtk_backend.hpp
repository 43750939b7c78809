// The GTK 3 + WebKitGTK 4.1 backend on X11: real windows whose pages come from the app scheme.
#pragma once

#include <memory>

#include "framework/backend.hpp"

namespace framework::gtk {

// The main thread is the one that builds the application with it (GTK starts there). Its pages
// hold `page_limits`. Make it before any thread starts: it sets in the process's environment how
// web views draw.
std::unique_ptr<Backend> make_backend(PageLimits page_limits = {});

} // namespace framework::gtk
