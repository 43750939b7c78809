// The smallest and largest inner size of a sidebar window: a square button while collapsed, a
// bounded panel while expanded.
#pragma once

#include <cstdint>
#include <string_view>

#include "framework/framework.hpp"

namespace shell {

// Sets the limits of the sidebar page's window for its collapse state, with the DPI that the
// managed window system reports for the window; nothing when no page has the label. Errors of
// the window are dropped.
void apply_size_limits(const framework::App& app, std::string_view label, bool collapsed);

} // namespace shell
