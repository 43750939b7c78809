/*
 * Tests shell::stall_exit, which writes the stall record before the shell ends and decides when it
 * may end. It waits in two-minute sleeps while the installer holds its mutex, writing a notice at
 * each one. It holds for ten minutes unless RODADAZIV_OZOZE_DIRE reads "off", and it retries a
 * final record that cannot be written. Each test gets a fresh LOCALAPPDATA folder, the variable
 * set to "off", and a TestWorld whose sleeps move its clock.
 */
#include <cstdint>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "per_user_folder.hpp"
#include "shell/stall_exit.hpp"
#include "test_world.hpp"

namespace {

using records::Json;
using namespace watchdog_test;

struct StallExit : testing::Test {
  // The default detail is that of a heartbeat 600000 ms old.
  std::optional<int> exit_now(const char* detail = "beat_age_ms=600000") {
    return ended(
        [&] { shell::stall_exit(test.world(), "heartbeat_tick", "pulse_missing", detail); });
  }

  milliseconds slept() const {
    return std::accumulate(test.sleeps.begin(), test.sleeps.end(), milliseconds(0));
  }

  PerUserFolder folder;
  EnvVar hold{"RODADAZIV_OZOZE_DIRE", "off"};
  TestWorld test;
};

TEST_F(StallExit, WaitsWhileTheInstallerHoldsItsMutexWithANoticeEveryTwoMinutes) {
  const auto start = test.clock.monotonic_now();
  // Held for the first 40 minutes of test time. The sleeps taken at 0, 2, … 38 minutes each see
  // the mutex held, so there are 20 notices.
  test.installer_held = [&] { return test.clock.monotonic_now() - start < 40min; };
  std::vector<Json> notices;
  test.on_sleep = [&] { notices.push_back(stall_record().value()); };

  EXPECT_EQ(exit_now(), 0);

  ASSERT_EQ(notices.size(), 20u);
  for (std::size_t i = 0; i < notices.size(); ++i) {
    // From 30 minutes of waiting on (i = 15, 1800000 ms), the detail also carries defer_held_ms,
    // the time the lock has been held.
    const auto waited_ms = static_cast<std::int64_t>(i) * 120'000;
    const std::string expected_detail =
        waited_ms >= 1'800'000 ? "beat_age_ms=600000;defer_held_ms=" + std::to_string(waited_ms)
                               : "beat_age_ms=600000";
    EXPECT_EQ(notices[i]["detail"], expected_detail) << i;
    EXPECT_EQ(notices[i]["install_lock"], "held");
    EXPECT_EQ(notices[i]["action"], "none");
    EXPECT_EQ(notices[i]["reason"], "pulse_missing");
  }
  EXPECT_THAT(test.sleeps, testing::Each(milliseconds(120s)));
  const auto final_record = stall_record().value();
  EXPECT_EQ(final_record["install_lock"], "free");
  EXPECT_EQ(final_record["action"], "exit");
  EXPECT_EQ(final_record["detail"], "beat_age_ms=600000");
  EXPECT_EQ(final_record["at"], test.now_seconds());
}

TEST_F(StallExit, HoldsTenMinutesUnlessSwitchedOff) {
  // Spaces around "off" still switch the hold off, so there is no sleep. "OFF" in capitals does
  // not: it gives a full 600 s hold in sleeps of at most 20 s.
  hold.set(" off ");
  EXPECT_EQ(exit_now(), 0);
  EXPECT_TRUE(test.sleeps.empty());
  EXPECT_FALSE(stall_record().value().contains("exit_deadline"));

  hold.set("OFF");
  test.sleeps.clear();
  const double at = test.now_seconds();
  EXPECT_EQ(exit_now(), 0);
  EXPECT_EQ(slept(), 600s);
  EXPECT_THAT(test.sleeps, testing::Each(testing::Le(milliseconds(20s))));
  const auto final_record = stall_record().value();
  EXPECT_EQ(final_record["at"], at);
  // The final record is stamped at the start of the hold, and its exit_deadline lies 600 s later.
  EXPECT_EQ(final_record["exit_deadline"], at + 600);
}

TEST_F(StallExit, AFinalRecordThatCannotBeWrittenIsRetriedWhileHolding) {
  // A folder in the record's place makes every write fail.
  write_file(records::shell_stall_path() / "blocker", "x");
  // With the hold off, a final record that cannot be written gives exit code 1.
  EXPECT_EQ(exit_now(), 1);

  hold.set(nullptr);
  // The blocker goes during the third 20 s sleep, so the retry at 60 s succeeds. That is why the
  // final at is now − 600 + 60, while the hold still lasts its full 600 s.
  test.on_sleep = [&] {
    if (test.sleeps.size() == 3)
      std::filesystem::remove_all(records::shell_stall_path());
  };
  EXPECT_EQ(exit_now(), 0);
  EXPECT_EQ(slept(), 600s);
  const auto final_record = stall_record().value();
  EXPECT_EQ(final_record["action"], "exit");
  EXPECT_EQ(final_record["at"], test.now_seconds() - 600 + 60);
}

} // namespace
