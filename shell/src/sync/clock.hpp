// Time as the shell reads it: a monotonic clock for intervals and the wall clock for records,
// behind one interface so that tests can set both by hand.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

namespace concurrency {

using MonotonicTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;

class Clock {
public:
  virtual ~Clock() = default;
  virtual MonotonicTime monotonic_now() const = 0;
  virtual WallTime wall_now() const = 0;
};

class SystemClock final : public Clock {
public:
  MonotonicTime monotonic_now() const override { return std::chrono::steady_clock::now(); }
  WallTime wall_now() const override { return std::chrono::system_clock::now(); }
};

// The process's one real clock.
const Clock& real_clock();

// A clock that moves only when told; safe to read from other threads while a test moves it.
class ManualClock final : public Clock {
public:
  ManualClock() = default;
  ManualClock(MonotonicTime monotonic, WallTime wall);

  MonotonicTime monotonic_now() const override;
  WallTime wall_now() const override;
  void set_monotonic(MonotonicTime time);
  void set_wall(WallTime time);
  // Moves both clocks forward by `step`.
  void advance(std::chrono::nanoseconds step);

private:
  std::atomic<MonotonicTime::rep> monotonic_{0};
  std::atomic<WallTime::rep> wall_{0};
};

// Whole milliseconds since 1970 (seconds times 1000 plus the whole milliseconds of the
// fraction); 0 for a time before 1970.
std::uint64_t millis_since_epoch(WallTime time);
// Seconds since 1970 with fraction; 0.0 for a time before 1970.
double seconds_since_epoch(WallTime time);

} // namespace concurrency
