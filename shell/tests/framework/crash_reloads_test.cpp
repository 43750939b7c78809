// How soon a window reloads the page of a web process that ended, on an injected clock.
#include <chrono>
#include <vector>

#include <gtest/gtest.h>

#include "framework/crash_reloads.hpp"

namespace {

using namespace std::chrono_literals;
using framework::CrashReloads;
using Time = CrashReloads::Time;
using Duration = CrashReloads::Duration;

const Time start{};

struct Death {
  Duration at;        // after start
  Duration lived{0s}; // since its page started loading
};

struct Crashes {
  const char* name;
  std::vector<Death> deaths;
  std::vector<Duration> reloaded; // when each reload may run, after start
};

class CrashReloadTimes : public testing::TestWithParam<Crashes> {};

TEST_P(CrashReloadTimes, AtOnceUntilTheLimitOfQuickDeathsThenWhenTheOldestLeavesThePeriod) {
  CrashReloads reloads(3, 60s, 10s);
  std::vector<Duration> reloaded;
  for (const auto& death : GetParam().deaths) {
    reloaded.push_back(reloads.book(start + death.at - death.lived, start + death.at) - start);
  }
  EXPECT_EQ(reloaded, GetParam().reloaded);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, CrashReloadTimes,
    testing::Values(
        Crashes{"single", {{5s}}, {5s}},
        Crashes{"spread_out", {{0s}, {61s}, {122s}, {183s}, {244s}}, {0s, 61s, 122s, 183s, 244s}},
        Crashes{"three_at_once", {{0s}, {1s}, {2s}}, {0s, 1s, 2s}},
        // A page that brings its process down at once: three reloads a minute, no more.
        Crashes{"crashing_at_once",
                {{0s}, {1s}, {2s}, {3s}, {60s}, {61s}},
                {0s, 1s, 2s, 60s, 61s, 62s}},
        // Exactly one period after the oldest reload counts as outside it.
        Crashes{"boundary", {{0s}, {0s}, {0s}, {60s}}, {0s, 0s, 0s, 60s}},
        Crashes{"late_after_a_burst", {{0s}, {1s}, {2s}, {30s}, {200s}}, {0s, 1s, 2s, 60s, 200s}},
        // Pages that lived a while before their process died are not a crash loop, however
        // many die within a minute.
        Crashes{"deaths_after_a_while",
                {{11s, 10s}, {22s, 11s}, {33s, 11s}, {44s, 11s}, {56s, 12s}},
                {11s, 22s, 33s, 44s, 56s}},
        Crashes{"a_later_death_amid_quick_ones",
                {{0s}, {1s}, {2s, 9s}, {20s, 18s}, {21s}},
                {0s, 1s, 2s, 20s, 60s}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
