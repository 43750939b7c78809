// Preloaded into a program, sends it SIGTERM at the moment it goes to wait for 4 s or more (just
// before the call that waits), as a stop signal that comes right as the program goes to sleep.
// The moment, in nanoseconds of CLOCK_MONOTONIC, goes to the file named by SIGNALLED_AT.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

namespace {

bool signalled = false;

void note_the_moment() {
  const char* path = ::getenv("SIGNALLED_AT");
  if (path == nullptr) {
    return;
  }
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  char text[32];
  const int length = ::snprintf(text, sizeof text, "%lld",
                                static_cast<long long>(now.tv_sec) * 1'000'000'000 + now.tv_nsec);
  const int file = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (file >= 0) {
    [[maybe_unused]] const auto written = ::write(file, text, static_cast<size_t>(length));
    ::close(file);
  }
}

void signal_if_long(const timespec* wait) {
  if (!signalled && wait != nullptr && wait->tv_sec >= 4) {
    signalled = true;
    note_the_moment();
    ::kill(::getpid(), SIGTERM);
  }
}

template <class Function> Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int nanosleep(const timespec* wait, timespec* left) {
  signal_if_long(wait);
  return next<int (*)(const timespec*, timespec*)>("nanosleep")(wait, left);
}

int clock_nanosleep(clockid_t clock, int flags, const timespec* wait, timespec* left) {
  if ((flags & TIMER_ABSTIME) == 0) {
    signal_if_long(wait);
  }
  return next<int (*)(clockid_t, int, const timespec*, timespec*)>("clock_nanosleep")(
      clock, flags, wait, left);
}

int ppoll(pollfd* fds, nfds_t count, const timespec* wait, const sigset_t* mask) {
  signal_if_long(wait);
  return next<int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*)>("ppoll")(fds, count,
                                                                                   wait, mask);
}

int sigtimedwait(const sigset_t* set, siginfo_t* info, const timespec* wait) {
  signal_if_long(wait);
  return next<int (*)(const sigset_t*, siginfo_t*, const timespec*)>("sigtimedwait")(set, info,
                                                                                     wait);
}

} // extern "C"
