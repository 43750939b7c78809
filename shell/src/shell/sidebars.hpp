// The owner of the sidebar entries (window label -> entry, in byte order of the labels), the
// label claims of creations under way, and the counters that order what is reported of them.
//
// One policy for a poisoned lock: the operation changes nothing and answers `Poisoned`. Callers
// that answer a page report it as the poisoned-lock text; the others take it as nothing to do.
// Lock order: the entries, then a counter; the claims are never held with the entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/label_claims.hpp"
#include "shell/sidebar_entry.hpp"
#include "sync/clock.hpp"
#include "sync/poisonable.hpp"
#include "win/discovery.hpp"

namespace shell {

struct Poisoned {
  bool operator==(const Poisoned&) const = default;
};

template <class T> using Guarded = std::expected<T, Poisoned>;

using SidebarEntries = std::map<std::string, SidebarEntry, std::less<>>;

struct Registration {
  std::string label;
  std::uint32_t pid = 0;
  std::string wxid;
};

struct Rebound {
  std::string label;
  std::string previous_wxid;
};

// What "toolbar.init" tells a page about its own sidebar.
struct InitFacts {
  bool collapsed = false;
  std::string side;
  // Normalised when it was stored.
  std::string wxid;
};

struct CollapseChange {
  bool changed = false;
  std::optional<WindowHandle> sidebar_hwnd;
};

struct FreeTargets {
  // The targets whose sidebar label is neither claimed nor blocked.
  std::vector<win::TargetWindow> targets;
  // How many sidebars may exist beside the creations under way.
  std::size_t room = 0;
};

struct FollowedTargets {
  // Entries whose capabilities changed.
  std::vector<std::string> reinit;
  // Entries lost for too long; already removed.
  std::vector<SidebarTarget> expired;
};

class Sidebars {
public:
  explicit Sidebars(const concurrency::Clock& clock);

  Guarded<std::optional<SidebarEntry>> entry(std::string_view label);
  Guarded<std::optional<SidebarTarget>> target(std::string_view label);
  // The first entry in label order that follows chat window `hwnd`, when it also belongs to
  // `pid`; nothing unless hwnd > 0 and pid != 0.
  Guarded<std::optional<SidebarTarget>> find_by_target(WindowHandle hwnd, std::uint32_t pid);
  Guarded<std::vector<std::string>> labels();
  Guarded<std::vector<Registration>> registrations();
  // Nothing for a label without an entry.
  Guarded<std::optional<InitFacts>> init_facts(std::string_view label);
  // The live sidebars for a heartbeat record; steps the beat.
  Guarded<HeartbeatSnapshot> heartbeat_rows(std::string_view boot_id);

  // Adds or replaces the entry under its label.
  Guarded<void> register_sidebar(SidebarEntry entry);
  // True when there was an entry to remove.
  Guarded<bool> forget(std::string_view label);
  // The removed entry's routing facts; nothing for an unknown label.
  Guarded<std::optional<SidebarTarget>> remove(std::string_view label);
  // The entry takes the (normalised) account; false for an unknown label.
  Guarded<bool> rebind_label(std::string_view label, const std::string& wxid);
  // The first entry in label order of process `pid` gives up its account and takes `wxid` when
  // admitted (else keeps none).
  Guarded<std::optional<Rebound>> rebind_pid(std::uint32_t pid, bool admitted,
                                             const std::string& wxid);
  // A window without an entry gets one, so that its state is kept for the follow pass.
  Guarded<CollapseChange> set_collapsed(std::string_view label, bool collapsed);
  // Every entry not in `drop` follows its process's window on screen, takes `caps`, and is
  // marked lost from the first run that misses its window; a lost entry is hidden through
  // `hide_lost`, and removed once lost for too long.
  Guarded<FollowedTargets>
  follow_chat_windows(const std::vector<win::TargetWindow>& targets,
                      const std::vector<std::string>& caps, const std::vector<std::string>& drop,
                      concurrency::MonotonicTime now,
                      const std::function<void(const SidebarEntry&)>& hide_lost);

  // Runs `edit` on the entry of `label`; false for an unknown label.
  template <class Edit> Guarded<bool> update(std::string_view label, Edit&& edit) {
    auto entries = entries_.lock();
    if (entries.poisoned()) {
      return std::unexpected(Poisoned{});
    }
    const auto found = entries->find(label);
    if (found == entries->end()) {
      return false;
    }
    edit(found->second);
    return true;
  }
  // Runs `edit` on every entry in label order, under one hold of the lock.
  template <class Edit> Guarded<void> update_each(Edit&& edit) {
    auto entries = entries_.lock();
    if (entries.poisoned()) {
      return std::unexpected(Poisoned{});
    }
    for (auto& [label, entry] : *entries) {
      edit(entry);
    }
    return {};
  }

  // The next registration generation (the first call answers 2); 1 without stepping when
  // poisoned.
  std::int64_t next_generation();
  // The claims are read before the entries by a reconcile pass: a creation registers its entry
  // before it ends its claim, so a creation that finishes meanwhile is seen as one or the other.
  Guarded<FreeTargets> free_targets(const std::vector<win::TargetWindow>& targets,
                                    concurrency::MonotonicTime now, std::size_t most);
  Guarded<bool> claim(std::string_view label, concurrency::MonotonicTime now);
  // Ends the claim without blocking the label.
  Guarded<void> end_claim(std::string_view label);
  // Ends the claim and blocks the label for a while.
  Guarded<void> block_label(std::string_view label, concurrency::MonotonicTime now);
  Guarded<LabelClaims> claims();

  // For tests of the poisoned paths, the counters' limits and the order of a creation against a
  // reconcile pass.
  void poison_entries() { entries_.poison(); }
  void poison_claims() { claims_.poison(); }
  void poison_generation() { generation_.poison(); }
  void poison_beat() { beat_.poison(); }
  void set_counters(std::int64_t generation, std::int64_t beat);
  // Puts an entry under `label` without stepping the generation.
  void put(std::string label, SidebarEntry entry) {
    entries_.lock()->insert_or_assign(std::move(label), std::move(entry));
  }
  std::int64_t beat_value() { return *beat_.lock(); }
  // The entry as it stands, even behind a poisoned lock.
  std::optional<SidebarEntry> peek(std::string_view label) {
    const auto entries = entries_.lock();
    const auto found = entries->find(label);
    return found == entries->end() ? std::nullopt : std::optional(found->second);
  }
  std::int64_t generation_value() { return *generation_.lock(); }
  auto hold_claims() { return claims_.lock(); }

private:
  const concurrency::Clock& clock_;
  concurrency::Poisonable<SidebarEntries> entries_;
  concurrency::Poisonable<LabelClaims> claims_;
  concurrency::Poisonable<std::int64_t> generation_{1};
  concurrency::Poisonable<std::int64_t> beat_{1};
};

} // namespace shell
