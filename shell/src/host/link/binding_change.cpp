/*
 * Applies the collector's binding change for one chat process. It reads the pid and account,
 * checks the account against the whitelist and rebinds the sidebar entry for that pid. If the
 * account is still admitted, the page is re-announced, and quieted first when the account changed;
 * otherwise it is torn down. A heartbeat is sent either way.
 */
#include "host/link/binding_change.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/heartbeat.hpp"
#include "host/link/snapshot.hpp"
#include "host/payload_members.hpp"
#include "records/account_id.hpp"
#include "shell/sidebar_lifecycle.hpp"
#include "shell/whitelist.hpp"

#include <limits>

namespace host {

namespace {

// A process id the process-id type cannot hold names no process: it is never truncated.
std::optional<std::uint32_t> process_id(const nlohmann::json& value) {
  const auto pid = as_i64(value);
  // e.g. -1 and 4294967296 are rejected, while 4294967295 is kept.
  if (!pid || *pid < 0 || *pid > std::int64_t{std::numeric_limits<std::uint32_t>::max()}) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*pid);
}

} // namespace

void handle_binding_changed(const framework::App& app, async::Runtime& runtime,
                            const nlohmann::json& payload) {
  const auto pid = process_id(payload_member(payload, "pid"));
  if (!pid) {
    return;
  }
  const auto* given = payload_text(payload, "wxid");
  // A missing or non-string "wxid" normalises an empty string, and an empty account is never
  // admitted.
  const auto wxid = records::normalize_id(given ? *given : std::string());
  const auto whitelist = app.state<shell::WhitelistStore>();
  // `wxid` is normalised already: the whitelist compares it as it stands.
  const bool admitted = !wxid.empty() && shell::admits_normalized(*whitelist, wxid);
  const auto shell = app.state<shell::ShellState>();
  auto& sidebars = shell->sidebars;
  // value_or folds a failed rebind into "no entry", so both cases end here with no further effect.
  const auto rebound = sidebars.rebind_pid(*pid, admitted, wxid).value_or(std::nullopt);
  if (!rebound) {
    return;
  }
  // The generation is bumped only when an entry was actually rebound.
  sidebars.next_generation();
  if (admitted) {
    // Only an account change quiets the page; the same account just gets a fresh heartbeat and
    // init.
    if (rebound->previous_wxid != wxid) {
      shell::quiet_sidebar(app, sidebars, rebound->label, runtime);
    }
    send_heartbeat_now(app);
    send_init_to_window(app, rebound->label);
    return;
  }
  // An account that is no longer admitted removes the entry entirely, not just its page.
  shell::teardown_sidebar(app, sidebars, rebound->label, shell::Teardown::remove_entry, runtime);
  send_heartbeat_now(app);
}

} // namespace host
