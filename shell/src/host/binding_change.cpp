/*
 * Handles a collector notice that the account bound to a chat process has changed. The pid and
 * wxid are read from the payload, and the wxid is normalised and checked against the whitelist.
 * The sidebar entry of that process is then rebound. When the account is admitted, the sidebar is
 * quieted if its account differs, and then a heartbeat and a fresh init follow. Otherwise the
 * sidebar is torn down and its entry removed.
 */
#include "host/binding_change.hpp"

#include "host/heartbeat.hpp"
#include "host/host_events.hpp"
#include "host/payload_members.hpp"
#include "host/snapshot.hpp"
#include "shell/sidebar_teardown.hpp"
#include "shell/whitelist.hpp"

#include <limits>
#include <utility>

namespace host {

namespace {

// A process id the process-id type cannot hold names no process: it is never truncated.
std::optional<std::uint32_t> process_id(const nlohmann::json& value) {
  // Anything that is not an integer, or lies outside 0..4294967295, gives nothing. For example, -1
  // and 4294967296 are both rejected and never wrap.
  const auto pid = as_i64(value);
  if (!pid || *pid < 0 || *pid > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*pid);
}

} // namespace

std::optional<Rebound> rebind_sidebar_entry(shell::ShellState& shell, std::uint32_t pid,
                                            bool admitted, const std::string& wxid) {
  auto entries = shell.entries.lock();
  if (entries.poisoned()) {
    return std::nullopt;
  }
  for (auto& [label, entry] : *entries) {
    if (entry.pid == pid) {
      // The entry's account is always cleared here. A refused binding therefore leaves the entry
      // with no account, not the old one.
      Rebound rebound{.label = label, .previous_wxid = std::exchange(entry.wxid, {})};
      if (admitted) {
        entry.wxid = wxid;
      }
      return rebound;
    }
  }
  return std::nullopt;
}

void quiet_sidebar(const framework::App& app, shell::ShellState& shell, std::string_view label,
                   async::Runtime& runtime) {
  // The page hears of its empty service id only when the teardown reports that it did something.
  if (shell::teardown_sidebar(app, shell, label, shell::Teardown::keep_entry, runtime)) {
    send_init_with_service_id(app, label, "");
  }
}

void handle_binding_changed(const framework::App& app, async::Runtime& runtime,
                            const nlohmann::json& payload) {
  const auto pid = process_id(payload_member(payload, "pid"));
  if (!pid) {
    return;
  }
  const auto* given = payload_text(payload, "wxid");
  // A missing or non-text wxid becomes an empty string, and an empty id is never admitted.
  const auto wxid = shell::normalize_id(given ? *given : std::string());
  const auto whitelist = app.try_state<shell::WhitelistStore>();
  // `wxid` is normalised already: the whitelist compares it as it stands.
  const bool admitted = whitelist && !wxid.empty() && shell::admits_normalized(*whitelist, wxid);
  const auto shell = app.state<shell::ShellState>();
  // With no entry for this pid, the handler stops before the generation moves or any message goes
  // out.
  const auto rebound = rebind_sidebar_entry(*shell, *pid, admitted, wxid);
  if (!rebound) {
    return;
  }
  // The generation advances before the teardown or the init, on both paths.
  shell->next_generation();
  if (admitted) {
    // When the account is unchanged, the quieting step is skipped and only the heartbeat and init
    // are sent again.
    if (rebound->previous_wxid != wxid) {
      quiet_sidebar(app, *shell, rebound->label, runtime);
    }
    send_heartbeat_now(app);
    send_init_to_window(app, rebound->label);
    return;
  }
  // When the account is refused, the entry is dropped with the window's sidebar rather than kept.
  shell::teardown_sidebar(app, *shell, rebound->label, shell::Teardown::remove_entry, runtime);
  send_heartbeat_now(app);
}

} // namespace host
