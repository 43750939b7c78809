/*
 * Checks the heartbeat that writes the toolbar record and the shared windows record, the status it
 * reports, and the whole_seconds conversion. The Heartbeat fixture sets a manual wall clock,
 * stores four sidebar entries and a valid collector snapshot with three process bindings, then
 * sets the global stage. builder() wires that shell and host state into an in-memory app, with or
 * without a loaded whitelist. Each test drives the app through send_heartbeat_now,
 * send_first_heartbeat, build_heartbeat or heartbeat_cycle, then reads the written files back as
 * text or parsed JSON, so the expected output follows directly from the fixture's clock and
 * entries.
 */
#include "host/link/heartbeat.hpp"
#include "host/state.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "shell/whitelist.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Builds an entry through new_sidebar_entry with an empty label, then overrides wxid, both handles
// and caps. A null sidebar handle is how the fixture makes an entry that the records leave out of
// their window lists.
shell::SidebarEntry entry(std::string wxid, std::uint32_t pid, std::optional<std::int64_t> sidebar,
                          std::int64_t target, const concurrency::Clock& clock) {
  auto made = shell::new_sidebar_entry("", pid, false, 1, clock);
  made.wxid = std::move(wxid);
  made.sidebar_hwnd = sidebar;
  made.target_hwnd = target;
  made.caps = {"openExternal", "collapse"};
  return made;
}

struct Heartbeat : testing::Test {
  Heartbeat() {
    // The wall time ends in 250 ms, so the toolbar record's "at" is 1702468800.25 while the
    // windows record truncates it to 1702468800.
    clock.set_wall(concurrency::WallTime(1'702'468'800'250ms));
    {
      auto& sidebars = shell_state->sidebars;
      sidebars.put("sidebar-1000", entry("wxid_a", 1000, 11, 21, clock));
      // wxid_b is both collapsed and foreground, so the toolbar's top-level collapsed becomes
      // true, and foreground true shows up only in the windows record.
      auto collapsed = entry("wxid_b", 996, 12, 22, clock);
      collapsed.collapsed = true;
      collapsed.foreground = true;
      sidebars.put("sidebar-996", collapsed);
      // pid 5 has no sidebar handle and pid 6 is lost from now on; the first test expects neither
      // in any window list, though pid 5's binding is still listed.
      sidebars.put("sidebar-5", entry("wxid_c", 5, std::nullopt, 23, clock));
      auto lost = entry("wxid_d", 6, 13, 24, clock);
      lost.lost_since = clock.monotonic_now();
      sidebars.put("sidebar-6", lost);
    }
    records::CollectorSnapshot collector;
    collector.valid = true;
    collector.boot_id = "boot-1";
    // Bindings are stored as the collector sent them; the toolbar record expects "Wxid_A" as
    // "wxid_a" and "WXID_B_ABCD" as "wxid_b". pid 6 has no binding at all.
    collector.bindings = {{1000, "Wxid_A"}, {996, "WXID_B_ABCD"}, {5, "wxid_c"}};
    host_state->store_snapshot(collector);
    // stage_since is held in milliseconds and the record expects it as seconds with a fraction:
    // 1702468000500 becomes 1702468000.5.
    shell::stage_since_ms.store(1'702'468'000'500);
    shell::stage.store(shell::Stage::idle);
  }

  // with_whitelist picks a loaded, enabled whitelist holding wxid_a, or else a missing one; the
  // toolbar record reports that status as "loaded" or "missing".
  framework::Builder builder(bool with_whitelist) {
    framework::Builder made;
    made.manage(shell_state);
    startup::manage_host(made, host_state);
    made.manage(std::make_shared<shell::WhitelistStore>(
        with_whitelist ? shell::Whitelist{.wxids = {"wxid_a"},
                                          .enabled = true,
                                          .status = shell::WhitelistStatus::loaded}
                       : shell::Whitelist{.status = shell::WhitelistStatus::missing}));
    return made;
  }

  PerUserFolder folder;
  concurrency::ManualClock clock;
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{}, clock);
  async::Runtime runtime{1};
  std::shared_ptr<host::HostState> host_state =
      std::make_shared<host::HostState>(runtime.executor());
};

TEST_F(Heartbeat, RecordsListLiveSidebarsAndEveryBinding) {
  framework_test::MemoryApp shell(builder(true));
  // dropped_events_count is process-wide and may already be nonzero, so the expected text uses its
  // value read just before the beat.
  const auto dropped = host::dropped_events_count.load();
  host::send_heartbeat_now(shell.app);

  // Keys in the expected text are alphabetical, and bindings keys sort as strings, so "5" comes
  // before "996".
  const auto toolbar = read_file(records::toolbar_json_path()).value();
  EXPECT_EQ(
      toolbar,
      R"({"at":1702468800.25,"bindings":{"1000":"wxid_a","5":"wxid_c","996":"wxid_b"},)"
      R"("collapsed":true,"dropped_events":)" +
          std::to_string(dropped) +
          R"(,"ipc_available":true,"perf_unrouted":0,"runtime":"memory",)"
          R"("stage":"idle","stage_since":1702468000.5,"version":"1.7.23",)"
          R"("whitelist":"loaded","windows":[)"
          R"({"caps":["openExternal","collapse"],"collapsed":false,"pid":1000,"wxid":"wxid_a"},)"
          R"({"caps":["openExternal","collapse"],"collapsed":true,"pid":996,"wxid":"wxid_b"}]})");
  // The windows record takes hwnd from target_hwnd (21, 22), not from the sidebar handle, and
  // boot_id from the stored snapshot.
  const auto windows = read_file(records::shared_windows_path()).value();
  EXPECT_EQ(windows,
            R"({"at":1702468800,"boot_id":"boot-1","generation":1,"schema":1,"windows":[)"
            R"({"capabilities":["openExternal","collapse"],"collapsed":false,"foreground":false,)"
            R"("hwnd":21,"pid":1000,"wxid":"wxid_a"},)"
            R"({"capabilities":["openExternal","collapse"],"collapsed":true,"foreground":true,)"
            R"("hwnd":22,"pid":996,"wxid":"wxid_b"}]})");
}

TEST_F(Heartbeat, FirstRecordsHaveNoBootIdAndAnOvertakenBeatIsRefused) {
  framework_test::MemoryApp shell(builder(false));
  // The first beat is written with an empty boot_id, and because the builder has no whitelist it
  // reports "missing".
  host::send_first_heartbeat(shell.app);
  EXPECT_EQ(Json::parse(read_file(records::shared_windows_path()).value())["boot_id"], "");
  EXPECT_EQ(Json::parse(read_file(records::toolbar_json_path()).value())["whitelist"], "missing");

  const auto status = host::heartbeat_status(shell.app);
  // seven's rows are taken first but built after eight's, so build_heartbeat refuses seven,
  // returns false, and the file still names eight.
  auto seven = shell_state->sidebars.heartbeat_rows("seven").value();
  auto eight = shell_state->sidebars.heartbeat_rows("eight").value();
  EXPECT_TRUE(host::build_heartbeat(eight, {}, status));
  EXPECT_FALSE(host::build_heartbeat(seven, {}, status));
  EXPECT_EQ(Json::parse(read_file(records::shared_windows_path()).value())["boot_id"], "eight");
}

TEST_F(Heartbeat, StatusReflectsStageAndCollector) {
  framework_test::MemoryApp shell(builder(true));
  shell::stage.store(shell::Stage::create_wait);
  // Marking the collector unavailable is what turns ipc_available false in the status.
  host_state->mark_collector_unavailable();
  const auto status = host::heartbeat_status(shell.app);
  EXPECT_EQ(status.stage, "create_wait");
  EXPECT_FALSE(status.ipc_available);
  EXPECT_EQ(status.perf_unrouted, 0u);
  // stage is a global atomic, so it is put back to idle for the other tests.
  shell::stage.store(shell::Stage::idle);

  clock.set_wall(concurrency::WallTime(1'702'468'900'000ms));
  // One cycle stores the current wall time in milliseconds into heartbeat_clock_ms.
  host::heartbeat_cycle(shell.app, clock);
  EXPECT_EQ(shell::heartbeat_clock_ms.load(), 1'702'468'900'000u);
}

// whole_seconds truncates toward zero (-1.5 gives -1), clamps values beyond the int64 range to its
// maximum, and maps NaN to 0.
TEST(WholeSeconds, TruncatesAndSaturates) {
  EXPECT_EQ(host::whole_seconds(1702468800.99), 1702468800);
  EXPECT_EQ(host::whole_seconds(-1.5), -1);
  EXPECT_EQ(host::whole_seconds(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(host::whole_seconds(std::nan("")), 0);
}

} // namespace
