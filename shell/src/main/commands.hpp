// The one door from a sidebar page into the shell: the command table that joins the host's page
// commands and the sidebar's own resize command.
#pragma once

#include "framework/framework.hpp"
#include "host/commands/command_context.hpp"

namespace startup {

// Matches the shell's nine commands byte for byte, runs the inline ones on the calling thread and
// the others as tasks of the context's runtime, and answers each invocation exactly once. False
// for any other name.
framework::InvokeHandler command_handler(host::CommandContext context);

} // namespace startup
