/*
 * Keeps the sidebar entries in one locked map keyed by label, and the label claims of creations
 * under way in a second lock, with two counters beside them. Queries return copies, so no caller
 * keeps a reference once the lock is released. Registration changes (register, forget, remove,
 * rebind_label and a change of capabilities) step the generation while the entries lock is held,
 * and heartbeat_rows steps the beat the same way. follow_chat_windows is the periodic pass: it
 * points each entry at its process's window, marks misses as lost, hides lost entries through the
 * caller's callback and erases those lost past the limit. A creation claims its label, registers
 * its entry, then ends or blocks its claim.
 */
#include "shell/sidebars.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "sync/saturating_counter.hpp"

namespace shell {

namespace {

// Lost for exactly this long still stays.
constexpr auto lost_limit = std::chrono::seconds(1800);

// A missing window handle or pid becomes 0, the same value that find_by_target and heartbeat_rows
// treat as no target.
SidebarTarget target_of(const SidebarEntry& entry, const std::string& label) {
  return SidebarTarget{.label = label,
                       .wxid = entry.wxid,
                       .target_hwnd = entry.target_hwnd.value_or(0),
                       .pid = entry.pid.value_or(0)};
}

bool contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

// Points the entry at its process's window, or marks it lost from the first run that misses it.
void follow_target(SidebarEntry& entry, const std::vector<win::TargetWindow>& targets,
                   concurrency::MonotonicTime now) {
  // Matched by pid only, so an entry without a pid looks for a target whose pid is 0.
  const auto target = std::ranges::find_if(
      targets, [&](const win::TargetWindow& t) { return t.pid == entry.pid.value_or(0); });
  if (target == targets.end()) {
    // value_or keeps the time of the first miss, so later misses do not move it and the lost time
    // keeps growing from that run.
    entry.lost_since = entry.lost_since.value_or(now);
    return;
  }
  // An empty target_hwnd also differs from the found handle. A new window for the same process
  // clears the placement, so the next follow pass places the sidebar from scratch.
  if (entry.target_hwnd != target->hwnd) {
    entry.target_hwnd = target->hwnd;
    entry.placed_once = false;
    entry.placed.reset();
  }
  // Seen again: the loss ends, and a later miss starts a new lost period from zero.
  entry.lost_since.reset();
}

bool lost_too_long(const SidebarEntry& entry, concurrency::MonotonicTime now) {
  // The caller has checked that lost_since is set. A now earlier than lost_since counts as zero.
  // Example: lost at 0 s, now at 1800 s gives 1800, not above the limit, so the entry stays; at
  // 1801 s it expires.
  const auto lost_for = std::max(now - *entry.lost_since, concurrency::MonotonicTime::duration{0});
  return lost_for > lost_limit;
}

} // namespace

Sidebars::Sidebars(const concurrency::Clock& clock) : clock_(clock) {}

Guarded<std::optional<SidebarEntry>> Sidebars::entry(std::string_view label) {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  // The transparent std::less<> comparator lets the string_view look up the map without building a
  // std::string.
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return std::nullopt;
  }
  return found->second;
}

Guarded<std::optional<SidebarTarget>> Sidebars::target(std::string_view label) {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return std::nullopt;
  }
  return target_of(found->second, found->first);
}

Guarded<std::optional<SidebarTarget>> Sidebars::find_by_target(WindowHandle hwnd,
                                                               std::uint32_t pid) {
  // Rejected before the lock is taken, so this input answers nothing even when the lock is
  // poisoned.
  if (hwnd <= 0 || pid == 0) {
    return std::nullopt;
  }
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  // A linear scan in label order, since the map is keyed by label and not by window.
  for (const auto& [label, entry] : *entries) {
    if (entry.target_hwnd == hwnd) {
      // A later entry with the same chat window is not considered.
      if (entry.pid != pid) {
        return std::nullopt;
      }
      return target_of(entry, label);
    }
  }
  return std::nullopt;
}

Guarded<std::vector<std::string>> Sidebars::labels() {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  std::vector<std::string> labels;
  for (const auto& [label, entry] : *entries) {
    labels.push_back(label);
  }
  return labels;
}

Guarded<std::vector<Registration>> Sidebars::registrations() {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  std::vector<Registration> rows;
  for (const auto& [label, entry] : *entries) {
    rows.push_back({.label = label, .pid = entry.pid.value_or(0), .wxid = entry.wxid});
  }
  return rows;
}

Guarded<std::optional<InitFacts>> Sidebars::init_facts(std::string_view label) {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return std::nullopt;
  }
  return InitFacts{
      .collapsed = found->second.collapsed, .side = found->second.side, .wxid = found->second.wxid};
}

Guarded<HeartbeatSnapshot> Sidebars::heartbeat_rows(std::string_view boot_id) {
  const auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  HeartbeatSnapshot snapshot;
  // Stepped under the entries' lock, so that a higher beat never lists older rows.
  snapshot.beat = concurrency::step_saturating(beat_);
  for (const auto& [label, entry] : *entries) {
    // Only followed entries are listed, which ensures target_hwnd and pid hold values when they
    // are dereferenced below.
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
    // Taken while the entries lock is held, in the stated lock order. A poisoned generation
    // reports 1.
    auto generation = generation_.lock();
    snapshot.generation = generation.poisoned() ? 1 : *generation;
  }
  snapshot.boot_id = boot_id;
  // The record's time is wall-clock seconds, unlike the monotonic times used for loss and claims.
  snapshot.at = concurrency::seconds_since_epoch(clock_.wall_now());
  return snapshot;
}

Guarded<void> Sidebars::register_sidebar(SidebarEntry entry) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  // The key is copied out first so that it is not taken from the entry being moved into the map.
  auto label = entry.label;
  // An existing entry under the label is replaced as a whole.
  entries->insert_or_assign(std::move(label), std::move(entry));
  next_generation();
  return {};
}

Guarded<bool> Sidebars::forget(std::string_view label) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return false;
  }
  entries->erase(found);
  next_generation();
  return true;
}

Guarded<std::optional<SidebarTarget>> Sidebars::remove(std::string_view label) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return std::nullopt;
  }
  // Taken before erase, because the iterator and its entry are gone afterwards.
  auto removed = target_of(found->second, found->first);
  entries->erase(found);
  next_generation();
  return removed;
}

Guarded<bool> Sidebars::rebind_label(std::string_view label, const std::string& wxid) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return false;
  }
  found->second.wxid = wxid;
  next_generation();
  return true;
}

Guarded<std::optional<Rebound>> Sidebars::rebind_pid(std::uint32_t pid, bool admitted,
                                                     const std::string& wxid) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  for (auto& [label, entry] : *entries) {
    if (entry.pid == pid) {
      // std::exchange leaves the account empty. When not admitted, the entry keeps no account. The
      // generation is not stepped here.
      Rebound rebound{.label = label, .previous_wxid = std::exchange(entry.wxid, {})};
      if (admitted) {
        entry.wxid = wxid;
      }
      return rebound;
    }
  }
  return std::nullopt;
}

Guarded<CollapseChange> Sidebars::set_collapsed(std::string_view label, bool collapsed) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  auto found = entries->find(label);
  if (found == entries->end()) {
    // The new entry is built with zero and false arguments. Creating it does not step the
    // generation.
    found = entries
                ->emplace(std::string(label),
                          new_sidebar_entry(std::string(label), 0, false, 0, clock_))
                .first;
  }
  auto& entry = found->second;
  // changed is computed before the assignment. The sidebar handle is copied so the caller can act
  // on the window after the lock is released.
  CollapseChange change{.changed = entry.collapsed != collapsed,
                        .sidebar_hwnd = entry.sidebar_hwnd};
  entry.collapsed = collapsed;
  // The next follow pass places the window anew.
  entry.resize_pending = false;
  entry.placed.reset();
  return change;
}

Guarded<FollowedTargets>
Sidebars::follow_chat_windows(const std::vector<win::TargetWindow>& targets,
                              const std::vector<std::string>& caps,
                              const std::vector<std::string>& drop, concurrency::MonotonicTime now,
                              const std::function<void(const SidebarEntry&)>& hide_lost) {
  auto entries = entries_.lock();
  if (entries.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  FollowedTargets outcome;
  // The first loop edits entries and the second only reads them. Erasing is left to the third loop
  // so that neither iteration is invalidated.
  for (auto& [label, entry] : *entries) {
    if (contains(drop, label)) {
      continue;
    }
    follow_target(entry, targets, now);
    // The whole vector is compared, so order matters: ["a","b"] against ["b","a"] counts as a
    // change. Each changed entry steps the generation once.
    if (entry.caps != caps) {
      entry.caps = caps;
      next_generation();
      outcome.reinit.push_back(label);
    }
  }
  for (const auto& [label, entry] : *entries) {
    if (contains(drop, label) || !entry.lost_since) {
      continue;
    }
    if (lost_too_long(entry, now)) {
      outcome.expired.push_back(target_of(entry, label));
    }
    // Runs while the entries lock is held, for every lost entry, including those that are about to
    // expire.
    hide_lost(entry);
  }
  for (const auto& expired : outcome.expired) {
    entries->erase(expired.label);
  }
  return outcome;
}

std::int64_t Sidebars::next_generation() {
  return concurrency::step_saturating(generation_);
}

Guarded<FreeTargets> Sidebars::free_targets(const std::vector<win::TargetWindow>& targets,
                                            concurrency::MonotonicTime now, std::size_t most) {
  const auto claims = claims_.lock();
  if (claims.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  FreeTargets free;
  for (const auto& target : targets) {
    // The label is derived from the target's pid and checked against both the claimed and the
    // blocked labels at now.
    if (!label_in_use(*claims, sidebar_label(target.pid), now)) {
      free.targets.push_back(target);
    }
  }
  const auto in_flight = claims->claimed.size();
  // Example: most 4 with 1 in flight leaves room 3. With 5 in flight, room is 0 rather than an
  // unsigned wrap.
  free.room = in_flight > most ? 0 : most - in_flight;
  return free;
}

Guarded<bool> Sidebars::claim(std::string_view label, concurrency::MonotonicTime now) {
  auto claims = claims_.lock();
  if (claims.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  return claim_label(*claims, label, now);
}

Guarded<void> Sidebars::end_claim(std::string_view label) {
  auto claims = claims_.lock();
  if (claims.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  if (const auto found = claims->claimed.find(label); found != claims->claimed.end()) {
    claims->claimed.erase(found);
  }
  return {};
}

Guarded<void> Sidebars::block_label(std::string_view label, concurrency::MonotonicTime now) {
  auto claims = claims_.lock();
  if (claims.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  if (const auto found = claims->claimed.find(label); found != claims->claimed.end()) {
    claims->claimed.erase(found);
  }
  // A repeated block replaces the earlier time, so the block restarts from now.
  claims->released.insert_or_assign(std::string(label), now);
  return {};
}

Guarded<LabelClaims> Sidebars::claims() {
  const auto claims = claims_.lock();
  if (claims.poisoned()) {
    return std::unexpected(Poisoned{});
  }
  return *claims;
}

// Each counter is locked on its own. These writes do not check for poison.
void Sidebars::set_counters(std::int64_t generation, std::int64_t beat) {
  *generation_.lock() = generation;
  *beat_.lock() = beat;
}

} // namespace shell
