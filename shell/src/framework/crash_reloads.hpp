// When a window may reload the page of a web process that ended: at once, unless it already
// reloaded `limit` times within the last `period`; then as soon as the oldest of those lies a
// whole period back. A page that brings its process down at once cannot make the window spin.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace framework {

class CrashReloads {
public:
  using Clock = std::chrono::steady_clock;

  CrashReloads(std::size_t limit, Clock::duration period);
  // Books the reload for a process that ended at `now`; answers when it may run.
  Clock::time_point book(Clock::time_point now);

private:
  const std::size_t limit_;
  const Clock::duration period_;
  // The latest booked reloads, oldest first, at most `limit_`.
  std::deque<Clock::time_point> booked_;
};

} // namespace framework
