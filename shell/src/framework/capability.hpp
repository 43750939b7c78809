// Which windows the context's capabilities let hear events.
#pragma once

#include <string_view>

#include "framework/context.hpp"

namespace framework {

// True when a capability whose window patterns match `label` grants the event permissions.
bool may_listen(const Context& context, std::string_view label);

} // namespace framework
