/*
 * Runs one reconcile pass. It lists the chat-client windows, then uses one collector snapshot and
 * the whitelist to decide which registered sidebars stay, which need their account id rebound,
 * which are dropped, and which new windows get sidebars within the free room. The sidebars store
 * then follows the on-screen windows. After that, drops are torn down, rebinds applied,
 * reinitialised pages announced and expired entries retired. Creation requests are claimed and
 * sent to the window thread last. Every decision is made before any of these changes.
 */
#include "shell/reconcile.hpp"

#include "records/collector_snapshot.hpp"
#include "shell/options.hpp"
#include "shell/sidebar_lifecycle.hpp"
#include "shell/whitelist.hpp"
#include "win/discovery.hpp"
#include "win/window_system.hpp"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace shell {

namespace {

// This is the limit passed both to window enumeration and to free_targets.
constexpr std::size_t most_sidebars = 4;

// A kept entry whose admitted id differs from the stored one. held_account is true when the entry
// already had a non-empty id, whose work must end before the rebind.
struct RebindRow {
  std::string label;
  std::string wxid;
  bool held_account = false;
};

struct Admission {
  std::vector<Registration> kept;
  std::vector<RebindRow> rebind;
  std::vector<std::string> drop;
};

std::vector<std::string> chat_process_names(const Options& options) {
  // An explicit --anchor-process replaces both default process names.
  if (options.anchor_process) {
    return {*options.anchor_process};
  }
  return {"weixin.exe", "wechat.exe"};
}

// Admitted ids come normalised: normalising them again could strip a second suffix. Entries
// hold normalised ids too, so both are compared as they stand.
Admission admit_entries(const std::vector<Registration>& rows,
                        const records::CollectorSnapshot& snapshot, WhitelistStore& whitelist) {
  Admission admission;
  for (const auto& row : rows) {
    auto admitted = admitted_wxid(snapshot, whitelist, row.pid);
    // No admitted id, or an empty one, drops the row's sidebar entirely.
    if (!admitted || admitted->empty()) {
      admission.drop.push_back(row.label);
      continue;
    }
    // A row with a changed id is both rebound and kept, so it still counts against the room below.
    if (*admitted != row.wxid) {
      admission.rebind.push_back(
          {.label = row.label, .wxid = std::move(*admitted), .held_account = !row.wxid.empty()});
    }
    admission.kept.push_back(row);
  }
  return admission;
}

std::vector<SidebarCreateRequest> choose_creations(const FreeTargets& claims,
                                                   const std::vector<Registration>& kept,
                                                   const records::CollectorSnapshot& snapshot,
                                                   WhitelistStore& whitelist) {
  std::vector<SidebarCreateRequest> creates;
  for (const auto& target : claims.targets) {
    // Stops once kept and new sidebars fill the room; e.g. room 4 with 3 kept allows one creation.
    if (kept.size() + creates.size() >= claims.room) {
      break;
    }
    const auto has_sidebar = [&](const Registration& row) {
      // Matching by pid or by label also catches an entry labelled for this pid whose stored pid
      // differs.
      return row.pid == target.pid || row.label == sidebar_label(target.pid);
    };
    if (std::ranges::any_of(kept, has_sidebar)) {
      continue;
    }
    const auto admitted = admitted_wxid(snapshot, whitelist, target.pid);
    // Windows of unadmitted accounts get no sidebar.
    if (!admitted || admitted->empty()) {
      continue;
    }
    creates.push_back(
        {.label = sidebar_label(target.pid), .target_hwnd = target.hwnd, .pid = target.pid});
  }
  return creates;
}

void hide_sidebar(win::WindowSystem& system, const SidebarEntry& entry) {
  // Only hides a window that still exists and is visible.
  if (entry.sidebar_hwnd && system.is_window(*entry.sidebar_hwnd) &&
      system.is_window_visible(*entry.sidebar_hwnd)) {
    system.show_window(*entry.sidebar_hwnd, win::ShowCommand::hide);
  }
}

void rebind_entries(const framework::App& app, Sidebars& sidebars, HostLink& host,
                    async::Runtime& runtime, const std::vector<RebindRow>& rebind) {
  for (const auto& row : rebind) {
    // When the entry held another account, its page and collector work end first and the entry is
    // kept. If that teardown fails, the rebind is skipped this pass.
    if (row.held_account &&
        !teardown_sidebar(app, sidebars, row.label, Teardown::keep_entry, runtime)) {
      continue;
    }
    // The entry now holds the normalised id; a given id would be normalised a second time.
    if (sidebars.rebind_label(row.label, row.wxid).value_or(false)) {
      // Only a successful rebind announces the label again.
      host.announce(app, row.label, std::nullopt);
    }
  }
}

void request_creations(Sidebars& sidebars, concurrency::MonotonicTime now,
                       std::vector<SidebarCreateRequest> creates, CreationSender& creations) {
  for (auto& request : creates) {
    // The request is skipped without sending when the store refuses the claim.
    if (!sidebars.claim(request.label, now).value_or(false)) {
      continue;
    }
    // The label is copied before the request is moved into the channel, because end_claim needs it
    // afterwards.
    auto label = request.label;
    if (!creations.send(std::move(request))) {
      // No thread will end the claim: free the label without blocking it.
      (void)sidebars.end_claim(label);
    }
  }
}

} // namespace

void reconcile_sidebars(const framework::App& app, ShellState& shell, HostLink& host,
                        async::Runtime& runtime, concurrency::MonotonicTime now,
                        CreationSender& creations) {
  const auto options = app.state<Options>();
  const auto system = app.state<win::WindowSystem>();
  const auto targets = win::enumerate_windows(*system, chat_process_names(*options), most_sidebars);
  const auto snapshot = host.collector_snapshot();
  const auto whitelist = app.state<WhitelistStore>();

  auto& sidebars = shell.sidebars;
  const auto claims = sidebars.free_targets(targets, now, most_sidebars);
  // When the free targets or the registrations are unavailable, the pass ends before anything
  // changes.
  if (!claims) {
    return;
  }
  const auto rows = sidebars.registrations();
  if (!rows) {
    return;
  }
  const auto caps = records::host_capabilities(snapshot);
  const auto admission = admit_entries(*rows, snapshot, *whitelist);
  auto creates = choose_creations(*claims, admission.kept, snapshot, *whitelist);
  // The callback hides the visible sidebar of each entry the follow step loses. A failed follow
  // gives empty results instead of ending the pass.
  const auto followed =
      sidebars
          .follow_chat_windows(targets, caps, admission.drop, now,
                               [&](const SidebarEntry& lost) { hide_sidebar(*system, lost); })
          .value_or(FollowedTargets{});

  // Drops are torn down after following, which removes their entries and destroys their windows.
  for (const auto& label : admission.drop) {
    teardown_sidebar(app, sidebars, label, Teardown::remove_entry, runtime);
  }
  rebind_entries(app, sidebars, host, runtime, admission.rebind);
  for (const auto& label : followed.reinit) {
    host.announce(app, label, std::nullopt);
  }
  retire_sidebars(app, sidebars, host, followed.expired, runtime);
  // Creations go last, after every teardown and retirement.
  request_creations(sidebars, now, std::move(creates), creations);
}

} // namespace shell
