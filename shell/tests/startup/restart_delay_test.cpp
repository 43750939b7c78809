// The supervisor's waits between starts of a shell that keeps dying.
#include "supervisor/restart_delay.hpp"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;
using supervisor::restart_delay;

// From no delay the first is 1 s; a short life doubles the last delay (1000 to 2000, and 16000 to
// 32000 even at 59'999 ms lived); 32000 doubled is capped at 60000; a life of 60'000 ms or more
// resets it to 1000.
TEST(RestartDelay, DoublesWhileTheShellDiesSoonAndStartsOverAfterASteadyLife) {
  const struct {
    milliseconds previous;
    milliseconds lived;
    milliseconds expected;
  } cases[] = {
      {milliseconds{0}, milliseconds{5}, milliseconds{1'000}},
      {milliseconds{1'000}, milliseconds{5}, milliseconds{2'000}},
      {milliseconds{16'000}, milliseconds{59'999}, milliseconds{32'000}},
      {milliseconds{32'000}, milliseconds{100}, milliseconds{60'000}},
      {milliseconds{60'000}, milliseconds{100}, milliseconds{60'000}},
      {milliseconds{60'000}, milliseconds{60'000}, milliseconds{1'000}},
      {milliseconds{0}, milliseconds{3'600'000}, milliseconds{1'000}},
  };
  // The failure message names both inputs, so the failing row can be found.
  for (const auto& c : cases) {
    EXPECT_EQ(restart_delay(c.previous, c.lived), c.expected)
        << "after " << c.previous.count() << " ms, lived " << c.lived.count() << " ms";
  }
}

} // namespace
