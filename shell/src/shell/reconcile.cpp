#include "shell/reconcile.hpp"

#include "async/shared_runtime.hpp"
#include "host/collector_tasks.hpp"
#include "host/host_events.hpp"
#include "host/snapshot.hpp"
#include "shell/options.hpp"
#include "shell/sidebar_teardown.hpp"
#include "shell/whitelist.hpp"
#include "win/discovery.hpp"
#include "win/window_system.hpp"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

namespace {

constexpr std::size_t most_sidebars = 4;
// Lost for exactly this long still stays.
constexpr auto lost_limit = std::chrono::seconds(1800);

struct ExistingRow {
  std::string label;
  std::uint32_t pid = 0;
  std::string wxid;
};

struct KeptRow {
  std::string label;
  std::uint32_t pid = 0;
};

struct RebindRow {
  std::string label;
  std::string wxid;
  bool held_account = false;
};

struct Admission {
  std::vector<KeptRow> kept;
  std::vector<RebindRow> rebind;
  std::vector<std::string> drop;
};

struct ExpiredRow {
  std::string label;
  WindowHandle target_hwnd = 0;
  std::uint32_t pid = 0;
};

struct FollowOutcome {
  std::vector<std::string> reinit;
  std::vector<ExpiredRow> expired;
};

struct ClaimsView {
  std::vector<win::TargetWindow> free_targets;
  std::size_t room = 0;
};

std::vector<std::string> chat_process_names(const Options& options) {
  if (options.anchor_process) {
    return {*options.anchor_process};
  }
  return {"weixin.exe", "wechat.exe"};
}

bool contains(const std::vector<std::string>& labels, std::string_view label) {
  return std::ranges::find(labels, label) != labels.end();
}

// The claims are read before the entries: a creation inserts its entry before it ends its
// claim, so a creation that finishes meanwhile is seen as one or the other, never as neither.
std::optional<ClaimsView> read_claims(ShellState& shell, concurrency::MonotonicTime now,
                                      const std::vector<win::TargetWindow>& targets) {
  const auto claims = shell.label_claims.lock();
  if (claims.poisoned()) {
    return std::nullopt;
  }
  ClaimsView view;
  for (const auto& target : targets) {
    if (sidebar_label_free(*claims, now, target)) {
      view.free_targets.push_back(target);
    }
  }
  const auto in_flight = claims->claimed.size();
  view.room = in_flight > most_sidebars ? 0 : most_sidebars - in_flight;
  return view;
}

std::optional<std::vector<ExistingRow>> read_entries(ShellState& shell) {
  const auto entries = shell.entries.lock();
  if (entries.poisoned()) {
    return std::nullopt;
  }
  std::vector<ExistingRow> rows;
  for (const auto& [label, entry] : *entries) {
    rows.push_back({.label = label, .pid = entry.pid.value_or(0), .wxid = entry.wxid});
  }
  return rows;
}

// Admitted ids come normalised: normalising them again could strip a second suffix. Entries
// hold normalised ids too, so both are compared as they stand.
Admission admit_entries(const std::vector<ExistingRow>& rows,
                        const host::CollectorSnapshot& snapshot, WhitelistStore& whitelist) {
  Admission admission;
  for (const auto& row : rows) {
    auto admitted = admitted_wxid(snapshot, whitelist, row.pid);
    if (!admitted || admitted->empty()) {
      admission.drop.push_back(row.label);
      continue;
    }
    if (*admitted != row.wxid) {
      admission.rebind.push_back(
          {.label = row.label, .wxid = std::move(*admitted), .held_account = !row.wxid.empty()});
    }
    admission.kept.push_back({.label = row.label, .pid = row.pid});
  }
  return admission;
}

std::vector<SidebarCreateRequest> choose_creations(const ClaimsView& claims,
                                                   const std::vector<KeptRow>& kept,
                                                   const host::CollectorSnapshot& snapshot,
                                                   WhitelistStore& whitelist) {
  std::vector<SidebarCreateRequest> creates;
  for (const auto& target : claims.free_targets) {
    if (kept.size() + creates.size() >= claims.room) {
      break;
    }
    const auto has_sidebar = [&](const KeptRow& row) {
      return row.pid == target.pid || row.label == sidebar_label(target.pid);
    };
    if (std::ranges::any_of(kept, has_sidebar)) {
      continue;
    }
    const auto admitted = admitted_wxid(snapshot, whitelist, target.pid);
    if (!admitted || admitted->empty()) {
      continue;
    }
    creates.push_back(
        {.label = sidebar_label(target.pid), .target_hwnd = target.hwnd, .pid = target.pid});
  }
  return creates;
}

// Points the entry at its process's window, or marks it lost from the first run that misses it.
void follow_target(SidebarEntry& entry, const std::vector<win::TargetWindow>& targets,
                   concurrency::MonotonicTime now) {
  const auto target = std::ranges::find_if(
      targets, [&](const win::TargetWindow& t) { return t.pid == entry.pid.value_or(0); });
  if (target == targets.end()) {
    entry.lost_since = entry.lost_since.value_or(now);
    return;
  }
  if (entry.target_hwnd != target->hwnd) {
    entry.target_hwnd = target->hwnd;
    entry.placed_once = false;
    entry.placed.reset();
  }
  entry.lost_since.reset();
}

bool lost_too_long(const SidebarEntry& entry, concurrency::MonotonicTime now) {
  const auto lost_for = std::max(now - *entry.lost_since, concurrency::MonotonicTime::duration{0});
  return lost_for > lost_limit;
}

void hide_sidebar(win::WindowSystem& system, const SidebarEntry& entry) {
  if (entry.sidebar_hwnd && system.is_window(*entry.sidebar_hwnd) &&
      system.is_window_visible(*entry.sidebar_hwnd)) {
    system.show_window(*entry.sidebar_hwnd, win::ShowCommand::hide);
  }
}

// Nothing when the entries' lock is poisoned.
FollowOutcome follow_entries(ShellState& shell, win::WindowSystem& system,
                             const std::vector<win::TargetWindow>& targets,
                             const std::vector<std::string>& caps,
                             const std::vector<std::string>& drop, concurrency::MonotonicTime now) {
  FollowOutcome outcome;
  auto entries = shell.entries.lock();
  if (entries.poisoned()) {
    return outcome;
  }
  for (auto& [label, entry] : *entries) {
    if (contains(drop, label)) {
      continue;
    }
    follow_target(entry, targets, now);
    if (entry.caps != caps) {
      entry.caps = caps;
      shell.next_generation();
      outcome.reinit.push_back(label);
    }
  }
  for (const auto& [label, entry] : *entries) {
    if (contains(drop, label) || !entry.lost_since) {
      continue;
    }
    if (lost_too_long(entry, now)) {
      outcome.expired.push_back({.label = label,
                                 .target_hwnd = entry.target_hwnd.value_or(0),
                                 .pid = entry.pid.value_or(0)});
    }
    hide_sidebar(system, entry);
  }
  for (const auto& expired : outcome.expired) {
    entries->erase(expired.label);
  }
  return outcome;
}

void rebind_entries(const framework::App& app, ShellState& shell,
                    const std::vector<RebindRow>& rebind) {
  for (const auto& row : rebind) {
    if (row.held_account &&
        !teardown_sidebar(app, shell, row.label, Teardown::keep_entry, async::shared_runtime())) {
      continue;
    }
    bool found = false;
    {
      auto entries = shell.entries.lock();
      if (entries.poisoned()) {
        continue;
      }
      const auto entry = entries->find(row.label);
      found = entry != entries->end();
      if (found) {
        entry->second.wxid = row.wxid;
        shell.next_generation();
      }
    }
    // The entry now holds the normalised id; a given id would be normalised a second time.
    if (found) {
      host::send_init_to_window(app, row.label);
    }
  }
}

void retire_expired(const framework::App& app, ShellState& shell, host::HostState& host,
                    const std::vector<ExpiredRow>& expired) {
  for (const auto& row : expired) {
    host.cancel_window_work(row.label);
    if (row.target_hwnd > 0 && row.pid != 0) {
      host::spawn_cancel_request(app, async::shared_runtime(), row.target_hwnd, row.pid);
    }
    destroy_sidebar_window(app, row.label);
  }
  if (!expired.empty()) {
    shell.next_generation();
  }
}

void request_creations(ShellState& shell, concurrency::MonotonicTime now,
                       std::vector<SidebarCreateRequest> creates, CreationSender& creations) {
  for (auto& request : creates) {
    {
      auto claims = shell.label_claims.lock();
      if (claims.poisoned() || !claim_label(*claims, request.label, now)) {
        continue;
      }
    }
    auto label = request.label;
    if (!creations.send(std::move(request))) {
      // No thread will end the claim: free the label without blocking it.
      auto claims = shell.label_claims.lock();
      if (!claims.poisoned()) {
        claims->claimed.erase(label);
      }
    }
  }
}

} // namespace

void reconcile_sidebars(const framework::App& app, ShellState& shell, host::HostState& host,
                        concurrency::MonotonicTime now, CreationSender& creations) {
  const auto options = app.state<Options>();
  const auto system = app.state<win::WindowSystem>();
  const auto targets = win::enumerate_windows(*system, chat_process_names(*options), most_sidebars);
  const auto snapshot = host.collector_snapshot();
  const auto whitelist = app.state<WhitelistStore>();

  const auto claims = read_claims(shell, now, targets);
  if (!claims) {
    return;
  }
  const auto rows = read_entries(shell);
  if (!rows) {
    return;
  }
  const auto caps = host::host_capabilities(snapshot);
  const auto admission = admit_entries(*rows, snapshot, *whitelist);
  auto creates = choose_creations(*claims, admission.kept, snapshot, *whitelist);
  const auto followed = follow_entries(shell, *system, targets, caps, admission.drop, now);

  for (const auto& label : admission.drop) {
    teardown_sidebar(app, shell, label, Teardown::remove_entry, async::shared_runtime());
  }
  rebind_entries(app, shell, admission.rebind);
  for (const auto& label : followed.reinit) {
    host::send_init_to_window(app, label);
  }
  retire_expired(app, shell, host, followed.expired);
  request_creations(shell, now, std::move(creates), creations);
}

} // namespace shell
