// How soon a window reloads the page of a web process that ended, on an injected clock.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "framework/crash_reloads.hpp"

namespace {

using namespace std::chrono_literals;
using framework::CrashReloads;
using Clock = CrashReloads::Clock;

const Clock::time_point start{};

struct Crashes {
  const char* name;
  std::vector<Clock::duration> at;       // when each crash happens, after start
  std::vector<Clock::duration> reloaded; // when each reload may run, after start
};

class CrashReloadTimes : public testing::TestWithParam<Crashes> {};

TEST_P(CrashReloadTimes, AtOnceUntilTheLimitThenWhenTheOldestLeavesThePeriod) {
  CrashReloads reloads(3, 60s);
  std::vector<Clock::duration> reloaded;
  for (const auto at : GetParam().at) {
    reloaded.push_back(reloads.book(start + at) - start);
  }
  EXPECT_EQ(reloaded, GetParam().reloaded);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, CrashReloadTimes,
    testing::Values(
        Crashes{"single", {5s}, {5s}},
        Crashes{"spread_out", {0s, 61s, 122s, 183s, 244s}, {0s, 61s, 122s, 183s, 244s}},
        Crashes{"three_at_once", {0s, 1s, 2s}, {0s, 1s, 2s}},
        // A page that brings its process down at once: three reloads a minute, no more.
        Crashes{"crashing_at_once", {0s, 1s, 2s, 3s, 60s, 61s}, {0s, 1s, 2s, 60s, 61s, 62s}},
        // Exactly one period after the oldest reload counts as outside it.
        Crashes{"boundary", {0s, 0s, 0s, 60s}, {0s, 0s, 0s, 60s}},
        Crashes{"late_after_a_burst", {0s, 1s, 2s, 30s, 200s}, {0s, 1s, 2s, 60s, 200s}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
