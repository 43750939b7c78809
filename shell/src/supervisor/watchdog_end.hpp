// Whether the shell's own stall watchdog ended it: the watchdog ends a stuck shell on purpose
// (also one whose wall clock jumped, after a sleep of the machine), and the supervisor starts it
// again as after a crash.
#pragma once

#include <sys/types.h>

namespace supervisor {

// True when the stall record in the per-user folder names `shell` and says it ended ("exit").
bool ended_by_its_watchdog(pid_t shell);

} // namespace supervisor
