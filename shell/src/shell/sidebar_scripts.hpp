// The scripts every sidebar page gets before its own: no context menu, and the edge-drag strips.
#pragma once

#include <string_view>

namespace shell {

std::string_view context_menu_script();
std::string_view edge_drag_script();

} // namespace shell
