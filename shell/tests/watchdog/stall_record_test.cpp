/*
 * Tests the stall-record functions against files in a fresh LOCALAPPDATA folder. It checks the
 * exact bytes written and when exit_deadline is added. It checks when clear_soft_stall removes a
 * record, which stall and claim records count as stale, and that the start-up clean-up acts only
 * once. The fixture fixes shell::process_boot_ms, so the boot_at in records is known, and it
 * unsets the hold variable.
 */
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "per_user_folder.hpp"
#include "shell/stall_record.hpp"
#include "shell/state.hpp"
#include "test_world.hpp"

namespace {

using records::Json;
using watchdog_test::stall_record;

// boot_ms / 1000 = 1796999000.25, the boot_at that records carry; the .25 checks that milliseconds
// survive the conversion.
constexpr std::uint64_t boot_ms = 1'796'999'000'250;

struct StallRecord : testing::Test {
  StallRecord() { shell::process_boot_ms.store(boot_ms); }

  // Only action, at, boot_at and pid are set. Taking Json lets a row put a value of the wrong type
  // in any of them.
  static Json record(Json pid, Json boot_at, Json action = "none", Json at = 1'797'000'000.0) {
    return Json{{"action", action}, {"at", at}, {"boot_at", boot_at}, {"pid", pid}};
  }

  PerUserFolder folder;
  EnvVar hold{"RODADAZIV_OZOZE_DIRE", nullptr};
  const std::int64_t pid = ::getpid();
  const double boot_at = static_cast<double>(boot_ms) / 1000.0;
};

TEST_F(StallRecord, WritesEveryKeyInByteOrder) {
  ASSERT_TRUE(shell::write_stall_record("heartbeat_tick", "soft_stall", "beat_age_ms=100000",
                                        "free", "none", 1'797'000'000.5));
  const auto text = read_file(records::shell_stall_path()).value();
  // Keys come out in byte order, the writer adds schema and version, and at keeps its half second.
  EXPECT_EQ(text, R"({"action":"none","at":1797000000.5,"boot_at":1796999000.25,)"
                  R"("detail":"beat_age_ms=100000","install_lock":"free","pid":)" +
                      std::to_string(pid) +
                      R"(,"reason":"soft_stall","schema":1,"stage":"heartbeat_tick",)"
                      R"("version":"1.7.23"})");
}

TEST_F(StallRecord, ExitDeadlineOnlyWhileTheHoldIsInForce) {
  // Each row: the variable's value (null: unset), whether the exit holds.
  const std::pair<const char*, bool> rows[] = {
      {nullptr, true},  {"", true},
      {"OFF", true},    {"no", true},
      {"00", true},     {"off", false},
      {" off ", false}, {"false", false},
      {"\t0\n", false}, {"\xe3\x80\x80off", false},
  };
  // Case matters: "OFF", "no" and "00" keep the hold. Only "off", "false" or "0" switch it off,
  // and surrounding whitespace is ignored.
  for (const auto& [value, holds] : rows) {
    hold.set(value);
    EXPECT_EQ(shell::exit_hold_in_force(), holds) << (value ? value : "unset");
    ASSERT_TRUE(shell::write_stall_record("follow_tick", "follow_stuck", "tick_age_ms=700000",
                                          "free", "exit", 100.25));
    const auto written = stall_record().value();
    if (holds) {
      // exit_deadline is at + 600: 100.25 + 600 = 700.25.
      EXPECT_EQ(written.at("exit_deadline"), 700.25);
    } else {
      EXPECT_FALSE(written.contains("exit_deadline")) << written;
    }
  }
  // A notice is never an exit record.
  hold.set(nullptr);
  // With action "none", no deadline is added, even though the hold is in force.
  ASSERT_TRUE(shell::write_stall_record("follow_tick", "follow_stuck", "d", "held", "none", 100.0));
  EXPECT_FALSE(stall_record().value().contains("exit_deadline"));
}

TEST_F(StallRecord, ASoftStallRecordIsRemovedOnlyWhileItIsStillOurs) {
  const double at = 1'797'000'000.0;
  // Each row: the record found, whether clear_soft_stall(at) removes it.
  const std::pair<Json, bool> rows[] = {
      {record(pid, boot_at), true},
      {record(pid, boot_at, "none", at + 0.0009), true},
      {record(pid, boot_at, "none", 1'797'000'000), true},
      {record(pid, boot_at, "none", at + 0.002), false},
      {record(pid, boot_at, "exit"), false},
      {record(pid + 1, boot_at), false},
      {record(std::to_string(pid), boot_at), false},
      {record(pid, boot_at, "none", "1797000000"), false},
      {Json::array({pid}), false},
  };
  // A record is removed only when its action is "none", its pid is this process as a number, and
  // its at matches `at` as a number. A difference of 0.0009 s and the integer form still match;
  // 0.002 s does not. A pid or at given as a string, or an array, is left in place.
  for (const auto& [found, removed] : rows) {
    write_file(records::shell_stall_path(), found.dump());
    shell::clear_soft_stall(at);
    EXPECT_EQ(!std::filesystem::exists(records::shell_stall_path()), removed) << found;
  }
  write_file(records::shell_stall_path(), "{not json");
  shell::clear_soft_stall(at);
  // Contents that do not parse are left in place too.
  EXPECT_TRUE(std::filesystem::exists(records::shell_stall_path()));
}

TEST_F(StallRecord, StaleRecordsOfOtherProcessesAndOldClaimsAreRemoved) {
  watchdog_test::TestWorld world;
  const double now = world.now_seconds();
  // Each row: the stall record found, whether it is stale.
  const std::pair<Json, bool> stall_rows[] = {
      {record(pid + 1, boot_at), true},
      {record(pid, boot_at + 0.6), true},
      {record(pid, boot_at - 0.6), true},
      {record(0, boot_at + 5), true},
      {record(pid, boot_at + 0.4), false},
      {record(pid, boot_at), false},
      {record(0, boot_at), false},
      {record(-3, boot_at), false},
      {record(pid, 0), false},
      {record(pid, -50), false},
      {record("1", "1.0"), false},
      {Json{{"action", "exit"}}, false},
  };
  // A stall record is stale when its pid is another positive one, or when its positive boot_at is
  // 0.6 s off ours either way; 0.4 s off is not stale. pid 0 is stale only through boot_at
  // (boot_at + 5). A negative pid, a zero or negative boot_at, strings and missing keys all keep
  // the record.
  for (const auto& [found, stale] : stall_rows) {
    write_file(records::shell_stall_path(), found.dump());
    shell::remove_stale_stall_records(world.clock);
    EXPECT_EQ(!std::filesystem::exists(records::shell_stall_path()), stale) << found;
  }
  // Each row: the claim record found, whether it is old.
  const std::pair<Json, bool> claim_rows[] = {
      {Json{{"at", now - 901}}, true},  {Json{{"at", 1}}, true},
      {Json{{"at", now - 899}}, false}, {Json{{"at", now + 3600}}, false},
      {Json{{"at", 0}}, false},         {Json{{"at", std::to_string(now - 5000)}}, false},
      {Json{{"pid", 1}}, false},
  };
  // A claim is old when its at is more than 900 s before now: now − 901 and 1 go. now − 899, a
  // future time, 0, a string and a missing at all stay.
  for (const auto& [found, old] : claim_rows) {
    write_file(records::stall_claim_path(), found.dump());
    shell::remove_stale_stall_records(world.clock);
    EXPECT_EQ(!std::filesystem::exists(records::stall_claim_path()), old) << found;
  }
}

TEST_F(StallRecord, TheStartUpCleanUpActsOnce) {
  write_file(records::shell_stall_path(), record(pid + 1, boot_at).dump());
  shell::clear_stale_stall();
  EXPECT_FALSE(std::filesystem::exists(records::shell_stall_path()));

  write_file(records::shell_stall_path(), record(pid + 1, boot_at).dump());
  shell::clear_stale_stall();
  // The second call leaves the same kind of stale record, so the clean-up acted only on its first
  // call.
  EXPECT_TRUE(std::filesystem::exists(records::shell_stall_path()));
}

} // namespace
