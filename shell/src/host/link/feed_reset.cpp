/*
 * Ends the requests a feed reset has lost and resends recognitions. handle_feed_reset takes the
 * pending requests out of the link state with drain_pending_requests. It asks the collector to
 * cancel work for the chat windows behind them. It gives each still-open sidebar a final
 * "toolbar.draftGen.phase" payload. Last, it resends every "ok" entry of the snapshot's
 * "recognize" map through route_recognition, the same routing that live events use.
 * resend_window_recognition does that resend for a single sidebar.
 */
#include "host/link/feed_reset.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/collector_tasks.hpp"
#include "host/link/recognition_routing.hpp"
#include "host/payload_members.hpp"
#include "host/state.hpp"

#include <charconv>
#include <cstdint>
#include <utility>
#include <vector>

namespace host {

namespace {

// An optional sign, then decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> parse_window_key(std::string_view key) {
  // from_chars takes a leading '-' but not a '+', so a '+' is stripped here by hand. After a
  // stripped '+', a '-' is refused, so "+42" gives 42, "-7" gives -7 and "+-7" gives nothing.
  if (key.starts_with('+')) {
    key.remove_prefix(1);
    if (key.starts_with('-')) {
      return std::nullopt;
    }
  }
  if (key.empty()) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  // Values beyond the 64-bit range make from_chars report an error, as "9223372036854775808" does.
  // The end check refuses trailing text, as in "12a".
  const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
  if (error != std::errc() || end != key.data() + key.size()) {
    return std::nullopt;
  }
  return value;
}

// Lost requests whose label has no sidebar target are skipped, and so are those whose target
// lookup failed, since value_or folds both into nullopt.
void cancel_collector_work(const framework::App& app, async::Runtime& runtime,
                           const std::vector<DrainedRequest>& lost) {
  const auto shell = app.state<shell::ShellState>();
  std::vector<std::pair<shell::WindowHandle, std::uint32_t>> windows;
  for (const auto& request : lost) {
    if (const auto target = shell->sidebars.target(request.label).value_or(std::nullopt)) {
      windows.emplace_back(target->target_hwnd, target->pid);
    }
  }
  const auto state = app.state<HostState>();
  for (const auto& [hwnd, pid] : windows) {
    // The collector snapshot is checked again for each window. A cancel goes out only while the
    // link is valid and the target has a positive handle and a non-zero pid.
    if (hwnd > 0 && pid != 0 && state->link().collector_snapshot().valid) {
      spawn_cancel_request(app, runtime, hwnd, pid);
    }
  }
}

// A record whose "state" is missing, not text, or any text but "ok" counts as not recognised.
bool recognised(const nlohmann::json& record) {
  const auto* state = payload_text(record, "state");
  return state != nullptr && *state == "ok";
}

// Sends one "recognize" entry of the snapshot to the sidebar that routing names, when that is
// `only_to` or no window is named there; one that cannot be built or routed is counted dropped.
void resend_recognition(const framework::App& app, shell::ShellState& shell,
                        const records::CollectorSnapshot& snapshot, std::string_view key,
                        const nlohmann::json& record, std::optional<std::string_view> only_to) {
  const auto payload = resent_recognition(key, record);
  const auto routed = payload ? route_recognition(shell, snapshot, *payload) : std::nullopt;
  // A payload that could not be built counts as dropped too, the same as one that routing refused.
  if (!routed) {
    count_dropped_recognition();
    return;
  }
  // A routed recognition for a sidebar other than `only_to`, or for a closed window, is neither
  // sent nor counted as dropped.
  if ((!only_to || routed->label == *only_to) && app.window(routed->label)) {
    (void)records::emit_host_event(app, routed->label, "toolbar.recognition", routed->payload);
  }
}

void resend_recognitions(const framework::App& app) {
  // The snapshot is held as a local value, so every entry in this pass routes against the same
  // collector state.
  const auto snapshot = app.state<HostState>()->link().collector_snapshot();
  const auto shell = app.state<shell::ShellState>();
  for (const auto& [key, record] : snapshot.recognize) {
    if (recognised(record)) {
      resend_recognition(app, *shell, snapshot, key, record, std::nullopt);
    }
  }
}

} // namespace

nlohmann::json reset_outcome(std::string_view req_id, std::string_view kind) {
  // "media" requests end in phase "media_ready" with a failed state. Every other kind ends in
  // phase "failed" with errorCode "interrupted" and fallbackUsed false.
  if (kind == "media") {
    return {{"reqId", req_id},
            {"phase", "media_ready"},
            {"detail", {{"state", "failed"}, {"reason", "interrupted"}}}};
  }
  return {
      {"reqId", req_id},
      {"phase", "failed"},
      {"detail",
       {{"errorCode", "interrupted"}, {"fallbackUsed", false}, {"text", "连接中断，结果未确认"}}}};
}

std::optional<nlohmann::json> resent_recognition(std::string_view key,
                                                 const nlohmann::json& record) {
  // The key is the chat window's handle in decimal. For example, "+131090" becomes 131090.
  const auto hwnd = parse_window_key(key);
  const auto* wxid = payload_text(record, "wxid");
  if (!hwnd || wxid == nullptr || wxid->empty()) {
    return std::nullopt;
  }
  // The resent payload always says "succeeded", even though the snapshot record says "ok". Each of
  // the four copied members is required, and a missing one yields nothing.
  nlohmann::json payload{{"hwnd", *hwnd}, {"state", "succeeded"}, {"wxid", *wxid}};
  for (const char* name : {"seq", "recognitionEpoch", "pid", "account"}) {
    if (!record.contains(name)) {
      return std::nullopt;
    }
    payload[name] = record[name];
  }
  return payload;
}

void resend_window_recognition(const framework::App& app, shell::ShellState& shell,
                               const CollectorLinkState& link, std::string_view label) {
  const auto target = shell.sidebars.target(std::string(label)).value_or(std::nullopt);
  // A sidebar that follows no chat window (handle 0) or has a negative handle gets nothing.
  if (!target || target->target_hwnd <= 0) {
    return;
  }
  const auto snapshot = link.collector_snapshot();
  for (const auto& [key, record] : snapshot.recognize) {
    // An unparseable key gives nullopt, which never equals the handle. Two spellings of one
    // handle, such as "5" and "+5", would each be resent.
    if (recognised(record) && parse_window_key(key) == target->target_hwnd) {
      resend_recognition(app, shell, snapshot, key, record, label);
    }
  }
}

void handle_feed_reset(const framework::App& app, async::Runtime& runtime) {
  const auto lost = app.state<HostState>()->link().drain_pending_requests();
  // Cancellation is asked for before any sidebar hears of the loss.
  cancel_collector_work(app, runtime, lost);
  for (const auto& request : lost) {
    if (app.window(request.label)) {
      (void)records::emit_host_event(app, request.label, "toolbar.draftGen.phase",
                                     reset_outcome(request.req_id, request.kind));
    }
  }
  // Recognitions are resent only after the lost requests have been ended.
  resend_recognitions(app);
}

} // namespace host
