// Preloaded into the shell: its wall clock runs ahead of the real one by the whole seconds that the
// file named by WALL_CLOCK_AHEAD_FILE holds (none while there is no such file), read again at most
// every half second, so that a test moves the clock on as a machine that resumes from a long sleep
// does. A shell started later reads the sum at its start, for which its clock never jumps. Other
// programs that load it (the supervisor that starts the shell) keep their clock, and what the
// shell starts (its web processes) does not load it.
#include <atomic>
#include <cstdlib>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "own_process_name.hpp"

namespace {

using ClockGetTime = int (*)(clockid_t, timespec*);

ClockGetTime real_clock_gettime = nullptr;
const char* ahead_file = nullptr;
std::atomic<long long> ahead_seconds{0};
std::atomic<long long> next_read_ns{0};

__attribute__((constructor)) void take_the_shells_clock() {
  real_clock_gettime = reinterpret_cast<ClockGetTime>(::dlsym(RTLD_NEXT, "clock_gettime"));
  if (test_support::own_process_name_starts_with("vornik-sidebar\n")) {
    ahead_file = std::getenv("WALL_CLOCK_AHEAD_FILE");
    ::unsetenv("LD_PRELOAD");
  }
}

long long seconds_ahead() {
  timespec now{};
  real_clock_gettime(CLOCK_MONOTONIC, &now);
  const long long now_ns = now.tv_sec * 1'000'000'000LL + now.tv_nsec;
  auto next = next_read_ns.load();
  if (now_ns >= next && next_read_ns.compare_exchange_strong(next, now_ns + 500'000'000)) {
    char text[32] = {};
    const int file = ::open(ahead_file, O_RDONLY | O_CLOEXEC);
    if (file >= 0) {
      if (::read(file, text, sizeof text - 1) > 0) {
        ahead_seconds = std::atoll(text);
      }
      ::close(file);
    }
  }
  return ahead_seconds.load();
}

} // namespace

extern "C" {

int clock_gettime(clockid_t clock, timespec* time) noexcept {
  if (real_clock_gettime == nullptr) {
    real_clock_gettime = reinterpret_cast<ClockGetTime>(::dlsym(RTLD_NEXT, "clock_gettime"));
  }
  const int result = real_clock_gettime(clock, time);
  if (result == 0 && ahead_file != nullptr &&
      (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
    time->tv_sec += seconds_ahead();
  }
  return result;
}

int gettimeofday(timeval* time, void*) noexcept {
  timespec now{};
  const int result = clock_gettime(CLOCK_REALTIME, &now);
  if (result == 0 && time != nullptr) {
    time->tv_sec = now.tv_sec;
    time->tv_usec = now.tv_nsec / 1000;
  }
  return result;
}

time_t time(time_t* stored) noexcept {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (stored != nullptr) {
    *stored = now.tv_sec;
  }
  return now.tv_sec;
}

} // extern "C"
