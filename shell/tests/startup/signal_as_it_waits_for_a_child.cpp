// Preloaded into a program, sends it SIGTERM at the moment it first goes to wait for a child (just
// before the call), as a stop signal that comes right as the supervisor goes to wait for its shell.
// Sent by the system call itself, as another process sends it: a sanitizer takes a program's own
// kill() as a signal to handle at once, where one from outside may wait for its next library call
// (so the next call is resolved before it is sent, and the wait is the next call).
#include <dlfcn.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
  const auto next = reinterpret_cast<pid_t (*)(pid_t, int*, int)>(::dlsym(RTLD_NEXT, "waitpid"));
  static bool signalled = false;
  if (!signalled) {
    signalled = true;
    ::syscall(SYS_kill, ::getpid(), SIGTERM);
  }
  return next(pid, status, options);
}
