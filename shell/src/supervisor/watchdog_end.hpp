// Whether the shell's own stall watchdog ended it: the watchdog ends a stuck shell on purpose
// (also one whose wall clock jumped, after a sleep of the machine), and the supervisor starts it
// again as after a crash.
#pragma once

#include <chrono>

#include <sys/types.h>

namespace supervisor {

// True when the stall record in the per-user folder names `shell`, says it ended ("exit"), and
// was made ("at") no earlier than `started`, the wall-clock time just before the shell was
// started: a record made before then was left by an earlier process of the same pid, one whose
// watchdog's hold a log-off or a reboot cut short.
bool ended_by_its_watchdog(pid_t shell, std::chrono::system_clock::time_point started);

} // namespace supervisor
