/*
 * Checks the epoch conversions and the manually driven clock: wall times become whole milliseconds
 * or fractional seconds, and times before 1970 give zero.
 */
#include "sync/clock.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono;
using std::chrono::system_clock;

// duration_cast truncates toward zero to the system clock's tick, so negative inputs stay before
// the epoch.
system_clock::time_point wall(nanoseconds since_1970) {
  return system_clock::time_point(duration_cast<system_clock::duration>(since_1970));
}

TEST(Clock, WallTimeInMillisecondsAndSeconds) {
  struct Case {
    nanoseconds since_1970;
    std::uint64_t millis;
    double seconds;
  };
  // Milliseconds truncate, so 1.999999999 s gives 1999 and 42.9 ms past a second gives 42, while
  // seconds keep the fraction; both negative cases clamp to zero.
  const Case cases[] = {
      {nanoseconds(0), 0, 0.0},
      {seconds(1) + nanoseconds(999'999'999), 1999, 1.999999999},
      {seconds(1'700'000'000) + milliseconds(42) + microseconds(900), 1'700'000'000'042,
       1'700'000'000.0429},
      {-nanoseconds(1), 0, 0.0},
      {-seconds(86'400), 0, 0.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.since_1970.count());
    EXPECT_EQ(concurrency::millis_since_epoch(wall(c.since_1970)), c.millis);
    EXPECT_DOUBLE_EQ(concurrency::seconds_since_epoch(wall(c.since_1970)), c.seconds);
  }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  const auto mono_start = steady_clock::time_point(hours(5));
  const auto wall_start = wall(seconds(1'000));
  concurrency::ManualClock clock(mono_start, wall_start);
  EXPECT_EQ(clock.monotonic_now(), mono_start);
  EXPECT_EQ(clock.wall_now(), wall_start);

  // advance moves both clocks, so the wall reads 1'000 s plus 1.5 s, which is 1'001'500 ms.
  clock.advance(milliseconds(1'500));
  EXPECT_EQ(clock.monotonic_now(), mono_start + milliseconds(1'500));
  EXPECT_EQ(concurrency::millis_since_epoch(clock.wall_now()), 1'001'500u);

  // set_wall leaves the monotonic clock where it was, and a wall time one second before 1970 reads
  // as 0 ms.
  clock.set_wall(wall(-seconds(1)));
  EXPECT_EQ(clock.monotonic_now(), mono_start + milliseconds(1'500));
  EXPECT_EQ(concurrency::millis_since_epoch(clock.wall_now()), 0u);
}

} // namespace
