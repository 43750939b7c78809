/*
 * Supplies the process's system clock, a hand-set clock that keeps each time as an atomic tick
 * count, and conversions of wall time to epoch numbers that clamp earlier times to zero.
 */
#include "sync/clock.hpp"

namespace concurrency {

const Clock& real_clock() {
  static const SystemClock clock;
  return clock;
}

ManualClock::ManualClock(MonotonicTime monotonic, WallTime wall)
    : monotonic_(monotonic.time_since_epoch().count()), wall_(wall.time_since_epoch().count()) {}

MonotonicTime ManualClock::monotonic_now() const {
  return MonotonicTime(MonotonicTime::duration(monotonic_.load()));
}

WallTime ManualClock::wall_now() const {
  return WallTime(WallTime::duration(wall_.load()));
}

void ManualClock::set_monotonic(MonotonicTime time) {
  monotonic_.store(time.time_since_epoch().count());
}

void ManualClock::set_wall(WallTime time) {
  wall_.store(time.time_since_epoch().count());
}

void ManualClock::advance(std::chrono::nanoseconds step) {
  // Each clock takes the step in its own tick unit; duration_cast truncates, so a step finer than
  // a tick leaves that clock unmoved.
  monotonic_.fetch_add(std::chrono::duration_cast<MonotonicTime::duration>(step).count());
  wall_.fetch_add(std::chrono::duration_cast<WallTime::duration>(step).count());
}

std::uint64_t millis_since_epoch(WallTime time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) {
    return 0;
  }
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

double seconds_since_epoch(WallTime time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) {
    return 0.0;
  }
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since);
  // Whole seconds and the nanosecond remainder are summed separately so the fraction keeps its
  // precision: 2.25 s gives 2 + 250000000 / 1e9 = 2.25.
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds);
  return static_cast<double>(seconds.count()) + static_cast<double>(nanos.count()) / 1e9;
}

} // namespace concurrency
