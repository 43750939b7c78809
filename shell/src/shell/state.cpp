#include "shell/state.hpp"

#include <chrono>
#include <limits>
#include <string>
#include <utility>

namespace shell {

namespace {

constexpr auto claim_block = std::chrono::milliseconds(30'000);

template <class Counter> Counter step_saturating(concurrency::Poisonable<Counter> &counter) {
  auto value = counter.lock();
  if (value.poisoned()) {
    return 1;
  }
  if (*value != std::numeric_limits<Counter>::max()) {
    ++*value;
  }
  return *value;
}

// True while fewer than 30,000 whole milliseconds have passed since a failed creation; a failure
// time after `now` counts as no time passed.
bool still_blocked(const LabelClaims &claims, std::string_view label,
                   concurrency::MonotonicTime now) {
  const auto released = claims.released.find(label);
  if (released == claims.released.end()) {
    return false;
  }
  const auto since =
      now > released->second
          ? std::chrono::duration_cast<std::chrono::milliseconds>(now - released->second)
          : std::chrono::milliseconds(0);
  return since < claim_block;
}

} // namespace

SidebarEntry new_sidebar_entry(std::string label, std::uint32_t pid, bool collapsed,
                               std::uint64_t serial, const concurrency::Clock &clock) {
  SidebarEntry entry;
  entry.label = std::move(label);
  entry.pid = pid;
  entry.resize_clock = clock.monotonic_now();
  entry.serial = serial;
  entry.collapsed = collapsed;
  return entry;
}

bool label_in_use(const LabelClaims &claims, std::string_view label,
                  concurrency::MonotonicTime now) {
  return claims.claimed.contains(label) || still_blocked(claims, label, now);
}

bool claim_label(LabelClaims &claims, std::string_view label, concurrency::MonotonicTime now) {
  if (label_in_use(claims, label, now)) {
    return false;
  }
  claims.claimed.emplace(std::string(label), now);
  return true;
}

std::string sidebar_label(std::uint32_t pid) {
  return "sidebar-" + std::to_string(pid);
}

bool sidebar_label_free(const LabelClaims& claims, concurrency::MonotonicTime now,
                        const win::TargetWindow& target) {
  return !label_in_use(claims, sidebar_label(target.pid), now);
}

ShellState::ShellState(ToolbarPrefs initial_prefs, const concurrency::Clock &clock)
    : prefs(std::move(initial_prefs)), clock_(clock) {}

std::uint64_t ShellState::next_seq() {
  return step_saturating(serial);
}

std::int64_t ShellState::next_generation() {
  return step_saturating(registration_generation);
}

HeartbeatSnapshot ShellState::state_snapshot(std::string_view boot_id) {
  auto live = entries.lock();
  if (live.poisoned()) {
    return {};
  }
  HeartbeatSnapshot snapshot;
  snapshot.beat = step_saturating(beat);
  for (const auto &[label, entry] : *live) {
    const bool followed = entry.sidebar_hwnd && entry.target_hwnd.value_or(0) > 0 &&
                          entry.pid.value_or(0) != 0 && !entry.lost_since;
    if (!followed) {
      continue;
    }
    snapshot.windows.push_back({.wxid = entry.wxid,
                                .caps = entry.caps,
                                .hwnd = *entry.target_hwnd,
                                .pid = *entry.pid,
                                .collapsed = entry.collapsed,
                                .foreground = entry.foreground});
    snapshot.any_collapsed = snapshot.any_collapsed || entry.collapsed;
  }
  {
    auto generation = registration_generation.lock();
    snapshot.generation = generation.poisoned() ? 1 : *generation;
  }
  snapshot.boot_id = boot_id;
  snapshot.at = concurrency::seconds_since_epoch(clock_.wall_now());
  return snapshot;
}

} // namespace shell
