// Whether the shell's own stall watchdog ended it: the watchdog ends a stuck shell on purpose
// (also one whose wall clock jumped, after a sleep of the machine), and the supervisor starts it
// again as after a crash.
#pragma once

#include <optional>

#include <sys/types.h>

#include "records/json_file.hpp"

namespace supervisor {

// The stall record in the per-user folder as it stands; none when there is none to read.
using StallRecord = std::optional<records::Json>;
StallRecord read_stall_record();

// True when the stall record names `shell`, says it ended ("exit"), and is not `before_its_start`,
// the record as it stood just before the shell was started: that one was left by an earlier
// process of the same pid, one whose watchdog's hold a log-off or a reboot cut short. The record's
// time tells neither, as the wall clock may be set back or on while the shell runs.
bool ended_by_its_watchdog(pid_t shell, const StallRecord& before_its_start);

} // namespace supervisor
