/*
 * Tests shell::StallWatchdog on an in-memory app that manages a ShellState, together with a
 * TestWorld whose clock the tests move. Each cycle compares the ages of the heartbeat and follow
 * stamps, and of pending sidebar creations, with fixed limits. When a stamp is old, the cycle
 * probes the main thread through the world. The cycle may end the shell with an exit record, write
 * a soft-stall record, or keep a suspect that the next cycle confirms. cycle() moves the clock 15
 * s, stamps both clocks by the given ages, runs one cycle and returns the exit code if the shell
 * ended.
 */
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "shell/stall_watchdog.hpp"
#include "shell/state.hpp"
#include "test_world.hpp"

namespace {

using records::Json;
using namespace watchdog_test;

// The ShellState is built on the test clock, so the watchdog reads the app state on the same time
// the tests move.
framework::Builder with_shell_state(const concurrency::Clock& clock) {
  framework::Builder builder;
  builder.manage(std::make_shared<shell::ShellState>(shell::ToolbarPrefs{}, clock));
  return builder;
}

// Clock ages in milliseconds; a negative age is a stamp in the future.
struct Ages {
  std::int64_t beat = 0;
  std::int64_t follow = 0;
  // How the main thread meets a probe: it answers, stays blocked, or refuses the hand-over.
  Main main = Main::answers;
};

struct Outcome {
  std::string stage;
  std::string reason;
  std::string detail;
};

struct Watchdog : testing::Test {
  // Boot is stamped an hour before the test's start.
  Watchdog() { shell::process_boot_ms.store(test.now_ms() - 3'600'000); }

  // One cycle 15 s after the last, with the clocks stamped `ages` before it.
  std::optional<int> cycle(Ages ages) {
    // The clock moves before the stamps are set, so ages are measured from the cycle's own time:
    // beat 100000 puts the heartbeat stamp at now − 100000 ms.
    test.clock.advance(15s);
    test.main = ages.main;
    shell::heartbeat_clock_ms.store(test.now_ms() - ages.beat);
    shell::follow_clock_ms.store(test.now_ms() - ages.follow);
    return ended([&] { watchdog.cycle(); });
  }

  // Every exit and soft-stall record in these tests reports the installer lock free.
  static void expect_record(const Outcome& expected, const char* action) {
    const auto record = stall_record();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->at("action"), action);
    EXPECT_EQ(record->at("install_lock"), "free");
    EXPECT_EQ(record->at("stage"), expected.stage);
    EXPECT_EQ(record->at("reason"), expected.reason);
    EXPECT_EQ(record->at("detail"), expected.detail);
  }

  PerUserFolder folder;
  // With the hold "off", an exit happens at once, without the ten-minute hold of stall_exit.
  EnvVar hold{"RODADAZIV_OZOZE_DIRE", "off"};
  TestWorld test;
  framework_test::MemoryApp memory{with_shell_state(test.clock)};
  shell::StallWatchdog watchdog{memory.app.state<shell::ShellState>(), test.world()};
};

TEST_F(Watchdog, OneCycleDecidesByTheFirstRowThatApplies) {
  enum class Result { exit, soft_stall, nothing };
  struct Row {
    const char* name;
    Ages ages;
    int hand_overs;
    Result result;
    Outcome record; // the final record of an exit, the standing record of a soft stall
  };
  // Limits read off the rows. The heartbeat ends the shell at 600000 ms, and the follow clock at
  // 700000 ms, without a probe; hard ages are checked before anything else. A stamp past 90000 ms
  // is old and gets one hand-over: an answer records a soft stall, while blocked or refused leaves
  // only a suspect. Both clocks old is a suspect with no probe. Negative ages are fresh, so
  // −700000 never reaches the follow limit.
  const Row rows[] = {
      {"heartbeat hard age",
       {600'000, 0},
       0,
       Result::exit,
       {"heartbeat_tick", "pulse_missing", "beat_age_ms=600000"}},
      {"wall clock jumped",
       {601'000, 601'000},
       0,
       Result::exit,
       {"heartbeat_tick", "pulse_missing", "beat_age_ms=601000"}},
      {"heartbeat old, main answers",
       {100'000, 0},
       1,
       Result::soft_stall,
       {"heartbeat_tick", "soft_stall", "beat_age_ms=100000"}},
      {"heartbeat old, follow not quite",
       {100'000, 90'000},
       1,
       Result::soft_stall,
       {"heartbeat_tick", "soft_stall", "beat_age_ms=100000"}},
      {"both old: suspect without a probe", {100'000, 90'001}, 0, Result::nothing, {}},
      {"heartbeat old, main blocked", {599'999, 0, Main::blocked}, 1, Result::nothing, {}},
      {"follow hard age",
       {0, 700'000},
       0,
       Result::exit,
       {"follow_tick", "follow_stuck", "tick_age_ms=700000"}},
      {"follow old, main answers",
       {90'000, 120'000},
       1,
       Result::soft_stall,
       {"follow_tick", "soft_stall", "tick_age_ms=120000"}},
      {"follow old, hand-over refused", {0, 120'000, Main::refuses}, 1, Result::nothing, {}},
      {"fresh at the limit", {90'000, 90'000}, 0, Result::nothing, {}},
      {"stamps in the future", {-5'000, -700'000}, 0, Result::nothing, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row starts with no record, a fresh watchdog and no hand-overs, so no suspicion carries
    // over from the row before.
    std::filesystem::remove(records::shell_stall_path());
    watchdog = shell::StallWatchdog{memory.app.state<shell::ShellState>(), test.world()};
    test.hand_overs = 0;

    const auto code = cycle(row.ages);

    EXPECT_EQ(test.hand_overs, row.hand_overs);
    const auto record = stall_record();
    switch (row.result) {
    case Result::exit:
      EXPECT_EQ(code, 0);
      expect_record(row.record, "exit");
      break;
    case Result::soft_stall:
      EXPECT_EQ(code, std::nullopt);
      expect_record(row.record, "none");
      // A soft-stall record is stamped with the cycle's own time.
      EXPECT_EQ(record.value_or(Json())["at"], test.now_seconds());
      break;
    case Result::nothing:
      EXPECT_EQ(code, std::nullopt);
      EXPECT_FALSE(record) << *record;
      break;
    }
  }
}

TEST_F(Watchdog, ASuspectConfirmedInTheNextCycleEndsTheShell) {
  struct Episode {
    const char* name;
    std::vector<Ages> cycles; // the shell ends in the last one, not before
    Outcome exit;
  };
  // A suspect ends the shell at the next cycle, 15 s later, if its stamp is still old. A heartbeat
  // confirmed this way gives pulse_missing. A follow confirmed this way gives probe_timeout with
  // probe_timeout_ms=5000, even when the main thread now refuses. A different suspect replaces the
  // first. An answered probe or fresh clocks clear the suspicion, so two more blocked cycles are
  // needed.
  const Episode episodes[] = {
      {"heartbeat, main blocked",
       {{200'000, 0, Main::blocked}, {215'000, 0, Main::blocked}},
       {"heartbeat_tick", "pulse_missing", "beat_age_ms=215000"}},
      {"both clocks old",
       {{100'000, 95'000}, {115'000, 110'000}},
       {"heartbeat_tick", "pulse_missing", "beat_age_ms=115000"}},
      {"follow, main blocked",
       {{0, 120'000, Main::blocked}, {0, 135'000, Main::refuses}},
       {"follow_tick", "probe_timeout", "tick_age_ms=135000;probe_timeout_ms=5000"}},
      {"another suspect replaces the first",
       {{100'000, 0, Main::blocked}, {0, 120'000, Main::blocked}, {0, 135'000, Main::blocked}},
       {"follow_tick", "probe_timeout", "tick_age_ms=135000;probe_timeout_ms=5000"}},
      {"an answered probe clears the suspicion",
       {{100'000, 0, Main::blocked},
        {115'000, 0, Main::answers},
        {130'000, 0, Main::blocked},
        {145'000, 0, Main::blocked}},
       {"heartbeat_tick", "pulse_missing", "beat_age_ms=145000"}},
      {"fresh clocks clear the suspicion",
       {{0, 120'000, Main::blocked},
        {0, 0},
        {0, 120'000, Main::blocked},
        {0, 140'000, Main::blocked}},
       {"follow_tick", "probe_timeout", "tick_age_ms=140000;probe_timeout_ms=5000"}},
  };
  for (const auto& episode : episodes) {
    SCOPED_TRACE(episode.name);
    watchdog = shell::StallWatchdog{memory.app.state<shell::ShellState>(), test.world()};
    // Every cycle but the last must leave the shell running.
    for (std::size_t i = 0; i + 1 < episode.cycles.size(); ++i) {
      ASSERT_EQ(cycle(episode.cycles[i]), std::nullopt) << i;
    }
    EXPECT_EQ(cycle(episode.cycles.back()), 0);
    expect_record(episode.exit, "exit");
  }
}

TEST_F(Watchdog, ASoftStallIsRecordedOncePerEpisodeAndRemovedWhenTheClocksAreFresh) {
  ASSERT_EQ(cycle({100'000, 0}), std::nullopt);
  // Later cycles come 15 s on, so a record written again would carry a different at.
  const auto at = stall_record().value().at("at");

  ASSERT_EQ(cycle({115'000, 0}), std::nullopt);
  ASSERT_EQ(cycle({0, 120'000}), std::nullopt);
  // Within the episode, the record keeps its at and its heartbeat stage, even after the follow
  // clock becomes the old one.
  EXPECT_EQ(stall_record().value().at("at"), at) << "written again within the episode";
  EXPECT_EQ(stall_record().value().at("stage"), "heartbeat_tick");

  ASSERT_EQ(cycle({0, 0}), std::nullopt);
  EXPECT_FALSE(stall_record());

  ASSERT_EQ(cycle({0, 120'000}), std::nullopt);
  EXPECT_EQ(stall_record().value().at("stage"), "follow_tick") << "a new episode";
  ASSERT_EQ(cycle({0, 135'000, Main::blocked}), std::nullopt);
  // A blocked probe turns the old follow stamp into a suspect and removes the soft-stall record.
  EXPECT_FALSE(stall_record()) << "a suspect removes the soft-stall record";
}

TEST_F(Watchdog, ASoftStallRecordReplacedByAnotherWriterIsLeftAlone) {
  ASSERT_EQ(cycle({100'000, 0}), std::nullopt);
  auto replaced = stall_record().value();
  replaced["pid"] = 1;
  write_file(records::shell_stall_path(), replaced.dump());

  // The record's pid is no longer ours, so fresh clocks leave it in place.
  ASSERT_EQ(cycle({0, 0}), std::nullopt);
  EXPECT_EQ(stall_record(), replaced);
}

TEST_F(Watchdog, TheMarkerFileSwitchesEveryCheckOff) {
  const auto marker = folder.dir() / "watchdog.disabled";
  {
    auto claims = memory.app.state<shell::ShellState>()->sidebars.hold_claims();
    // A claim ten minutes old, far past the 120 s creation limit, so the marker must also silence
    // the creation check.
    claims->claimed["sidebar-1"] = test.clock.monotonic_now() - 10min;
  }
  for (const bool as_folder : {false, true}) {
    if (as_folder)
      std::filesystem::create_directories(marker);
    else
      write_file(marker, "");
    // While the marker exists, hard ages on both clocks, and then a soft age, give no exit, no
    // hand-over and no record.
    EXPECT_EQ(cycle({700'000, 700'000}), std::nullopt);
    EXPECT_EQ(cycle({100'000, 0}), std::nullopt);
    EXPECT_EQ(test.hand_overs, 0);
    EXPECT_FALSE(stall_record());
    std::filesystem::remove_all(marker);
  }
  // With the marker gone, an old heartbeat ends the shell again.
  EXPECT_EQ(cycle({700'000, 0}), 0);
}

TEST_F(Watchdog, ACreationThatDoesNotFinishEndsTheShell) {
  struct Row {
    const char* name;
    std::vector<milliseconds> claim_ages;
    Main main;
    std::optional<Outcome> exit;
  };
  // Creation limit 120 s: 119999 ms passes and 120 s ends the shell. The detail carries the oldest
  // claim's age and whether the probe answered; with the main thread blocked, the reason becomes
  // probe_timeout.
  const Row rows[] = {
      {"main answers",
       {10s, 130s},
       Main::answers,
       Outcome{"window_create", "create_timeout", "create_inflight_ms=130000;probe_ok=true"}},
      {"main blocked",
       {120s},
       Main::blocked,
       Outcome{"window_create", "probe_timeout", "create_inflight_ms=120000;probe_ok=false"}},
      {"within the limit", {119'999ms, 5s}, Main::answers, {}},
      {"nothing claimed", {}, Main::answers, {}},
  };
  const auto state = memory.app.state<shell::ShellState>();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::filesystem::remove(records::shell_stall_path());
    {
      auto claims = state->sidebars.hold_claims();
      claims->claimed.clear();
      // E.g. a 130 s age is stamped 115 s before now.
      for (std::size_t i = 0; i < row.claim_ages.size(); ++i) {
        // Claimed that long before the next cycle, which comes 15 s from now.
        claims->claimed["sidebar-" + std::to_string(i)] =
            test.clock.monotonic_now() + 15s - row.claim_ages[i];
      }
    }
    // Both clocks are fresh, so only the claims can end the shell.
    const auto code = cycle({0, 0, row.main});
    if (row.exit) {
      EXPECT_EQ(code, 0);
      expect_record(*row.exit, "exit");
    } else {
      EXPECT_EQ(code, std::nullopt);
      EXPECT_FALSE(stall_record());
    }
  }
}

TEST_F(Watchdog, TheCreationTestIsSkippedWithoutItsState) {
  {
    auto claims = memory.app.state<shell::ShellState>()->sidebars.hold_claims();
    claims->claimed["sidebar-1"] = test.clock.monotonic_now() - 10min;
  }
  // After poison_claims, or with no ShellState at all, the cycle skips the creation check: the
  // ten-minute claim ends nothing, and no probe is made.
  memory.app.state<shell::ShellState>()->sidebars.poison_claims();
  EXPECT_EQ(cycle({0, 0}), std::nullopt);

  watchdog = shell::StallWatchdog{nullptr, test.world()};
  EXPECT_EQ(cycle({0, 0}), std::nullopt);
  EXPECT_EQ(test.hand_overs, 0);
}

TEST_F(Watchdog, TheThreadLooksFirstAfterSeventyFiveSecondsThenEveryFifteen) {
  // Old enough for a probe at 75 s (and at 60 s, were the first look taken then).
  shell::heartbeat_clock_ms.store(test.now_ms() - 30'001);
  // The follow stamp lies an hour ahead and is never old, so only the heartbeat decides.
  shell::follow_clock_ms.store(test.now_ms() + 3'600'000);
  test.main = Main::refuses;

  EXPECT_EQ(
      ended([&] { shell::stall_watchdog(memory.app.state<shell::ShellState>(), test.world()); }),
      0);

  // The first look comes at 60 + 15 = 75 s, with the heartbeat 105001 ms old and the main thread
  // refusing: a suspect. At 90 s it is 30001 + 90000 = 120001 ms old, which confirms the suspect
  // and ends the shell.
  EXPECT_THAT(test.sleeps, testing::ElementsAre(60s, 15s, 15s));
  expect_record({"heartbeat_tick", "pulse_missing", "beat_age_ms=120001"}, "exit");
}

} // namespace
