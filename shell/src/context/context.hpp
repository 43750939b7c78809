// The application's generated context: identity, the one capability and the embedded page.
#pragma once

#include "framework/context.hpp"

namespace context {

// Windows whose label matches this pattern may listen to host events.
inline constexpr std::string_view sidebar_label_pattern = "sidebar*";

framework::Context build_context();

} // namespace context
