// The framework's own page commands: "plugin:event|listen" and "plugin:event|unlisten".
#pragma once

#include "framework/framework.hpp"

namespace framework {

// Answers the invocation and returns true when it is one of the event commands.
bool handle_event_command(const Context& context, Invocation& invocation);

} // namespace framework
