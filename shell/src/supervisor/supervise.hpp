// The supervisor: runs the shell and starts it again, with the same arguments and environment
// (so the same per-user folder) and the restart mark, when it dies of a signal (WebKit's launcher
// aborts the whole shell when a web process dies before it has told its process id, and the
// out-of-memory killer may end the shell itself) or when its stall watchdog ends it. A shell that
// exits otherwise (quit, another shell holds the single-instance lock, a failed start) or that
// SIGTERM or SIGINT ended is not started again; the supervisor exits with its code. A stop signal
// to the supervisor goes on to the shell, and a supervisor killed outright takes the shell along.
// Whatever the shell started is ended with it; what it writes to its standard error goes through
// the supervisor (see ErrorRelay).
#pragma once

namespace supervisor {

// `argv`: the shell's program first, then its arguments. Returns the exit code for the supervisor.
int supervise(char** argv);

} // namespace supervisor
