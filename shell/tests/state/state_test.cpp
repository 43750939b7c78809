/*
 * Tests shell state. This covers the sequence and generation counters, fresh sidebar entries, and
 * label claiming with a cooldown after release. It also covers the heartbeat snapshot, which lists
 * only fully followed sidebars. Counters answer after stepping, stop at their type's maximum, and
 * answer 1 without stepping once poisoned. A ManualClock fixes monotonic and wall time, so resize
 * times, label ages and snapshot times are exact.
 */
#include "shell/state.hpp"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Far enough from zero that a case can sit an hour before it.
const concurrency::MonotonicTime t0 = concurrency::MonotonicTime(100h);

// Gives an entry the snapshot lists: a sidebar handle derived from the pid and the given target
// handle. The real clock is used because no test here checks its resize time.
shell::SidebarEntry live_entry(std::string label, std::uint32_t pid, shell::WindowHandle target) {
  auto entry = shell::new_sidebar_entry(std::move(label), pid, false, 1, concurrency::real_clock());
  entry.sidebar_hwnd = 1000 + pid;
  entry.target_hwnd = target;
  return entry;
}

std::vector<std::uint32_t> pids_of(const shell::HeartbeatSnapshot& snapshot) {
  std::vector<std::uint32_t> pids;
  for (const auto& window : snapshot.windows) {
    pids.push_back(window.pid);
  }
  return pids;
}

// Poisons by throwing while a guard is held, then swallowing the exception.
template <class T> void poison(concurrency::Poisonable<T>& lock) {
  try {
    auto guard = lock.lock();
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(ShellState, CountersStartAt1StepBeforeAnsweringAndSaturate) {
  // A fresh state's counters are at 1 and step before answering, so the first answers are 2.
  shell::ShellState state({});
  EXPECT_EQ(state.next_seq(), 2u);
  EXPECT_EQ(state.next_seq(), 3u);
  EXPECT_EQ(state.sidebars.next_generation(), 2);
  EXPECT_EQ(state.sidebars.next_generation(), 3);

  constexpr auto u64_max = std::numeric_limits<std::uint64_t>::max();
  constexpr auto i64_max = std::numeric_limits<std::int64_t>::max();
  *state.serial.lock() = u64_max - 1;
  // Takes the generation then the beat, as the beat of 20 after set_counters(30, 20) shows.
  state.sidebars.set_counters(i64_max - 1, 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(state.next_seq(), u64_max);
    EXPECT_EQ(state.sidebars.next_generation(), i64_max);
  }
}

TEST(ShellState, PoisonedCounterAnswers1WithoutStepping) {
  shell::ShellState state({});
  *state.serial.lock() = 40;
  state.sidebars.set_counters(50, 1);
  // Once poisoned, every call answers 1 and the stored values 40 and 50 stay as they were.
  poison(state.serial);
  state.sidebars.poison_generation();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(state.next_seq(), 1u);
    EXPECT_EQ(state.sidebars.next_generation(), 1);
  }
  EXPECT_EQ(*state.serial.lock(), 40u);
  EXPECT_EQ(state.sidebars.generation_value(), 50);
}

TEST(ShellState, NewSidebarEntryStartsUnplacedOnTheRight) {
  concurrency::ManualClock clock(t0, {});
  // Arguments are label, pid, collapsed, serial and clock. The entry takes its resize time from
  // the clock's now. It has no handles, settled width or lost time, and its wxid and caps are
  // empty.
  const auto entry = shell::new_sidebar_entry("sidebar-42", 42, true, 9, clock);
  EXPECT_EQ(entry.label, "sidebar-42");
  EXPECT_EQ(entry.pid, 42u);
  EXPECT_TRUE(entry.collapsed);
  EXPECT_EQ(entry.serial, 9u);
  EXPECT_EQ(entry.resize_clock, t0);
  EXPECT_EQ(entry.side, "right");
  EXPECT_FALSE(entry.sidebar_hwnd || entry.target_hwnd || entry.settled_width || entry.lost_since ||
               entry.placed);
  EXPECT_TRUE(entry.wxid.empty() && entry.caps.empty());
  EXPECT_FALSE(entry.foreground || entry.placed_once || entry.resize_pending);
}

TEST(LabelClaims, ReleasedLabelIsBlockedFor30000WholeMilliseconds) {
  struct Case {
    concurrency::MonotonicTime now;
    bool in_use;
  };
  // Blocked until a full 30000 ms has passed: 1 ns short still blocks, exactly 30000 ms frees.
  const Case cases[] = {
      {t0, true},       {t0 + 29'999ms, true}, {t0 + 30'000ms - 1ns, true}, {t0 + 30'000ms, false},
      {t0 + 1h, false}, {t0 - 1h, true}, // a failure time after now counts as no time passed
  };
  shell::LabelClaims claims;
  claims.released.emplace("sidebar-7", t0);
  for (const auto& c : cases) {
    SCOPED_TRACE((c.now - t0).count());
    EXPECT_EQ(shell::label_in_use(claims, "sidebar-7", c.now), c.in_use);
    // Each case claims on a copy so cases stay independent; a successful claim adds to claimed but
    // keeps the release record.
    auto copy = claims;
    EXPECT_EQ(shell::claim_label(copy, "sidebar-7", c.now), !c.in_use);
    EXPECT_EQ(copy.claimed.contains("sidebar-7"), !c.in_use);
    EXPECT_TRUE(copy.released.contains("sidebar-7"));
  }
  // A label never claimed or released is free.
  EXPECT_FALSE(shell::label_in_use(claims, "sidebar-8", t0));
}

TEST(LabelClaims, ClaimedLabelStaysInUseAndKeepsItsFirstTime) {
  shell::LabelClaims claims;
  EXPECT_TRUE(shell::claim_label(claims, "sidebar-1", t0));
  EXPECT_TRUE(shell::claim_label(claims, "sidebar-2", t0 + 1s));
  // A second claim of a held label is refused even a day later and does not replace the first
  // claim's time.
  EXPECT_FALSE(shell::claim_label(claims, "sidebar-1", t0 + 24h));
  EXPECT_TRUE(shell::label_in_use(claims, "sidebar-1", t0 + 24h));
  EXPECT_EQ(claims.claimed.at("sidebar-1"), t0);
  for (int i = 3; i <= 9; ++i) { // no limit of its own
    EXPECT_TRUE(shell::claim_label(claims, "sidebar-" + std::to_string(i), t0));
  }
  EXPECT_EQ(claims.claimed.size(), 9u);
}

TEST(StateSnapshot, ListsFollowedSidebarsInLabelByteOrder) {
  // Wall time is 1700000000 s plus 250 ms, which the snapshot reports as 1700000000.25 seconds.
  const auto wall = concurrency::WallTime(1'700'000'000s + 250ms);
  concurrency::ManualClock clock(t0, wall);
  shell::ShellState state({}, clock);
  {
    auto add = [&](shell::SidebarEntry entry) { state.sidebars.put(entry.label, entry); };
    add(live_entry("sidebar-996", 996, 5));
    auto listed = live_entry("sidebar-1000", 1000, 6);
    listed.wxid = "wxid_a";
    listed.caps = {"draftgen", "media"};
    listed.collapsed = true;
    listed.foreground = true;
    add(listed);

    // These are left out of the snapshot: no sidebar handle, no target handle, target 0 or -3, pid
    // 0, no pid, and lost_since set. That leaves only 996 and 1000.
    auto no_sidebar = live_entry("sidebar-11", 11, 7);
    no_sidebar.sidebar_hwnd.reset();
    no_sidebar.collapsed = true;
    add(no_sidebar);
    auto no_target = live_entry("sidebar-12", 12, 7);
    no_target.target_hwnd.reset();
    add(no_target);
    add(live_entry("sidebar-13", 13, 0));
    add(live_entry("sidebar-14", 14, -3));
    add(live_entry("sidebar-0", 0, 7));
    auto no_pid = live_entry("sidebar-15", 15, 7);
    no_pid.pid.reset();
    add(no_pid);
    auto lost = live_entry("sidebar-16", 16, 7);
    lost.lost_since = t0;
    lost.collapsed = true;
    add(lost);
  }
  state.sidebars.set_counters(12, 1);

  const auto snapshot = state.sidebars.heartbeat_rows("boot-7").value();
  // Comparing bytes, "sidebar-1000" sorts before "sidebar-996" because '1' < '9', so pid 1000
  // comes first.
  EXPECT_THAT(pids_of(snapshot), ElementsAre(1000u, 996u));
  const auto& first = snapshot.windows.front();
  EXPECT_EQ(first.wxid, "wxid_a");
  EXPECT_THAT(first.caps, ElementsAre("draftgen", "media"));
  EXPECT_EQ(first.hwnd, 6);
  EXPECT_TRUE(first.collapsed && first.foreground);
  EXPECT_EQ(snapshot.boot_id, "boot-7");
  EXPECT_EQ(snapshot.generation, 12);
  // The beat was 1 and heartbeat_rows steps it before reporting, giving 2; the generation is
  // reported without stepping.
  EXPECT_EQ(snapshot.beat, 2);
  EXPECT_DOUBLE_EQ(snapshot.at, 1'700'000'000.25);
  EXPECT_TRUE(snapshot.any_collapsed);
}

TEST(StateSnapshot, AnyCollapsedLooksOnlyAtListedSidebarsAndEverySnapshotStepsBeat) {
  // A wall time before the epoch is reported as 0.0.
  concurrency::ManualClock clock(t0, concurrency::WallTime(-1s));
  shell::ShellState state({}, clock);
  auto lost = live_entry("sidebar-5", 5, 7);
  lost.lost_since = t0;
  lost.collapsed = true;
  state.sidebars.put("sidebar-5", lost);

  const auto first = state.sidebars.heartbeat_rows("").value();
  const auto second = state.sidebars.heartbeat_rows("").value();
  EXPECT_THAT(first.windows, IsEmpty());
  // The only entry is lost, so it is not listed, and its collapsed flag does not set
  // any_collapsed.
  EXPECT_FALSE(first.any_collapsed);
  EXPECT_EQ(first.at, 0.0);
  EXPECT_EQ(first.generation, 1);
  // Each snapshot steps the beat: 2, then 3.
  EXPECT_EQ(first.beat, 2);
  EXPECT_EQ(second.beat, 3);
}

TEST(StateSnapshot, PoisonedLocks) {
  concurrency::ManualClock clock(t0, concurrency::WallTime(1'000s));
  {
    SCOPED_TRACE("entries poisoned: the empty snapshot, beat not stepped");
    shell::ShellState state({}, clock);
    state.sidebars.put("sidebar-1", live_entry("sidebar-1", 1, 7));
    state.sidebars.poison_entries();
    // With entries poisoned, heartbeat_rows gives no value, so value_or fills the default, and the
    // beat stays at 1.
    const auto snapshot =
        state.sidebars.heartbeat_rows("boot").value_or(shell::HeartbeatSnapshot{});
    EXPECT_THAT(snapshot.windows, IsEmpty());
    EXPECT_EQ(snapshot.boot_id, "");
    EXPECT_EQ(snapshot.generation, 0);
    EXPECT_EQ(snapshot.beat, 0);
    EXPECT_EQ(snapshot.at, 0.0);
    EXPECT_EQ(state.sidebars.beat_value(), 1);
  }
  {
    SCOPED_TRACE("counters poisoned: 1 for each, beat not stepped");
    shell::ShellState state({}, clock);
    state.sidebars.put("sidebar-1", live_entry("sidebar-1", 1, 7));
    state.sidebars.set_counters(30, 20);
    state.sidebars.poison_beat();
    state.sidebars.poison_generation();
    // With the counters poisoned, entries are still listed but beat and generation read 1, and the
    // stored beat stays 20.
    const auto snapshot = state.sidebars.heartbeat_rows("boot").value();
    EXPECT_THAT(pids_of(snapshot), ElementsAre(1u));
    EXPECT_EQ(snapshot.beat, 1);
    EXPECT_EQ(snapshot.generation, 1);
    EXPECT_EQ(state.sidebars.beat_value(), 20);
  }
}

} // namespace
