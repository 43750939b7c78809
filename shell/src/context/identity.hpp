// Who the program is: the one place its identity and version are written.
#pragma once

#include <string_view>

namespace context {

inline constexpr std::string_view app_identifier = "com.fenwarde.vorniksidebar";
inline constexpr std::string_view product_name = "VornikSidebar";
inline constexpr std::string_view package_name = "vornik-sidebar";
inline constexpr std::string_view app_version = "1.7.23";

} // namespace context
