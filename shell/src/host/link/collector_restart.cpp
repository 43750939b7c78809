/*
 * Reacts to a change of the collector's boot id. It ends every drained pending draft and media
 * request with "collector_restart" for each page still open, then pushes the held credential
 * again. The push runs to its end on the calling thread.
 */
#include "host/link/collector_restart.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/credential_events.hpp"
#include "host/link/draft_phase.hpp"
#include "host/state.hpp"

namespace host {

// Only the kind "media" gets the media payload; any other kind gets the draft payload.
nlohmann::json restart_outcome(std::string_view req_id, std::string_view kind,
                               std::int64_t generation) {
  return kind == "media" ? media_failure(req_id, "collector_restart", generation)
                         : draft_failure(req_id, "collector_restart", generation);
}

void handle_collector_restart(const framework::App& app, async::Runtime& runtime) {
  const auto state = app.state<HostState>();
  // When `note_collector_boot` reports no new boot, nothing is drained or pushed.
  if (!note_collector_boot(state->link(), state->credentials(),
                           state->link().collector_snapshot().boot_id)) {
    return;
  }
  const auto lost = state->link().drain_pending_requests();
  auto [token, user] = state->credentials().body_parts();
  // Read once, so every lost request carries the same generation.
  const auto generation = state->credentials().generation();
  for (const auto& request : lost) {
    if (app.window(request.label)) {
      (void)records::emit_host_event(app, request.label, "toolbar.draftGen.phase",
                                     restart_outcome(request.req_id, request.kind, generation));
    }
  }
  // An empty token means there is nothing to push.
  if (!token.empty()) {
    nlohmann::json input{{"action", "set"}, {"token", std::move(token)}, {"user", std::move(user)}};
    (void)repush_credential(app, std::move(input), runtime);
  }
}

} // namespace host
