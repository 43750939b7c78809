// When a window may reload the page of a web process that ended. Only a death soon after the
// page's load counts: one that lived longer comes back at once. After a counted death the page
// comes back at once, unless `limit` counted deaths already came within the last `period`; then
// as soon as the oldest of those lies a whole period back. A page that brings its process down as
// it loads cannot make the window spin, and a page that dies now and then is never kept waiting.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

#include "sync/clock.hpp"

namespace framework {

class CrashReloads {
public:
  using Time = concurrency::MonotonicTime;
  using Duration = Time::duration;

  CrashReloads(std::size_t limit, Duration period, Duration soon);
  // Books the reload for a process that ended at `now`, whose page started loading at `loaded`;
  // answers when it may run.
  Time book(Time loaded, Time now);

private:
  const std::size_t limit_;
  const Duration period_;
  const Duration soon_;
  // The latest reloads after counted deaths, oldest first, at most `limit_`.
  std::deque<Time> booked_;
};

} // namespace framework
