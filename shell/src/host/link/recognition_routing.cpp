/*
 * Decides which sidebar, if any, a collector recognition reaches. route_recognition checks the
 * payload's members. It then requires the chat process's binding, the sidebar that follows the
 * window and the payload's account to agree, and the snapshot's epoch for that window to match. It
 * returns the sidebar label with the payload unchanged. deliver_recognition is the path for live
 * events: it checks the handle and epoch, refreshes the snapshot at most once, routes, and emits.
 * Every refusal increments the same dropped counter that the heartbeat reports.
 */
#include "host/link/recognition_routing.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/heartbeat.hpp"
#include "host/payload_members.hpp"
#include "host/state.hpp"
#include "records/account_id.hpp"
#include "shell/whitelist.hpp"

#include <limits>

namespace host {

namespace {

// The epoch only a usable snapshot vouches for.
std::optional<std::string> known_epoch(const records::CollectorSnapshot& snapshot,
                                       std::int64_t hwnd) {
  // An invalid or stale snapshot vouches for no epoch, which sends deliver_recognition to a
  // refresh.
  if (!snapshot.valid || snapshot.state_stale) {
    return std::nullopt;
  }
  const auto found = snapshot.recognition_epochs.find(std::to_string(hwnd));
  if (found == snapshot.recognition_epochs.end()) {
    return std::nullopt;
  }
  return found->second;
}

} // namespace

void count_dropped_recognition() {
  dropped_events_count.fetch_add(1, std::memory_order_relaxed);
}

std::optional<RoutedRecognition> route_recognition(shell::ShellState& shell,
                                                   const records::CollectorSnapshot& snapshot,
                                                   const nlohmann::json& payload) {
  const auto hwnd = as_i64(payload_member(payload, "hwnd"));
  const auto pid = as_i64(payload_member(payload, "pid"));
  const auto seq = as_i64(payload_member(payload, "seq"));
  const auto* epoch = payload_text(payload, "recognitionEpoch");
  // The pid must fit in 32 bits, seq must be positive and the epoch must be non-empty. The handle
  // only has to be an integer here.
  if (!hwnd || !pid || *pid < 0 || *pid > std::numeric_limits<std::uint32_t>::max() || !seq ||
      !epoch || *seq <= 0 || epoch->empty()) {
    return std::nullopt;
  }
  const auto* account = payload_text(payload, "account");
  if (account == nullptr) {
    return std::nullopt;
  }
  const auto process = static_cast<std::uint32_t>(*pid);
  const auto bound = lookup_binding(snapshot, process);
  if (!bound) {
    return std::nullopt;
  }
  auto target = shell.sidebars.find_by_target(*hwnd, process).value_or(std::nullopt);
  if (!target) {
    return std::nullopt;
  }
  // The entry's account was normalised when stored; normalising it again could strip more.
  const auto claimed = records::normalize_id(*account);
  // All three must agree after normalising. For example, claimed "a", bound "a" and a sidebar wxid
  // of "a" pass. An account that normalises to empty never does.
  if (claimed.empty() || claimed != records::normalize_id(*bound) || claimed != target->wxid) {
    return std::nullopt;
  }
  // Unlike known_epoch, this check does not look at the snapshot's valid or stale flags.
  const auto found = snapshot.recognition_epochs.find(std::to_string(*hwnd));
  if (found == snapshot.recognition_epochs.end() || found->second != *epoch) {
    return std::nullopt;
  }
  return RoutedRecognition{.label = std::move(target->label), .payload = payload};
}

void deliver_recognition(const framework::App& app, async::Runtime& runtime,
                         const nlohmann::json& payload) {
  const auto hwnd = as_i64(payload_member(payload, "hwnd"));
  if (!hwnd || *hwnd <= 0) {
    count_dropped_recognition();
    return;
  }
  const auto state = app.state<HostState>();
  const auto stored = known_epoch(state->link().collector_snapshot(), *hwnd);
  const auto* epoch = payload_text(payload, "recognitionEpoch");
  if (epoch == nullptr || epoch->empty()) {
    count_dropped_recognition();
    return;
  }
  // A stored nullopt never equals the payload's epoch, so an unknown window also leads to the
  // refresh.
  if (stored != *epoch) {
    // One refresh per event that the stored snapshot cannot vouch for; no second attempt.
    if (runtime.block_on(refresh_collector_state(*state)) != RefreshOutcome::applied ||
        known_epoch(state->link().collector_snapshot(), *hwnd) != *epoch) {
      count_dropped_recognition();
      return;
    }
  }
  const auto shell = app.state<shell::ShellState>();
  const auto routed = route_recognition(*shell, state->link().collector_snapshot(), payload);
  // A route to a sidebar whose window has closed is counted as dropped.
  if (!routed || !app.window(routed->label)) {
    count_dropped_recognition();
    return;
  }
  (void)records::emit_host_event(app, routed->label, "toolbar.recognition", routed->payload);
}

} // namespace host
