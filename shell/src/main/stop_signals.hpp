// A stop signal (SIGTERM, SIGINT) ends the shell as a quit does: its event loop ends and it exits
// with 128 plus the signal's number, the code the signal itself stands for, so that a supervisor
// takes it for an end and not for a crash. A loop that does not end soon (a stalled main thread)
// does not keep the shell: it exits with that code anyway.
#pragma once

#include "framework/framework.hpp"

namespace startup {

// Once: from now on the stop signals ask `app` to exit. One ignored from the start (a background
// job's interrupt) stays ignored.
void end_on_stop_signals(const framework::App& app);

} // namespace startup
