/*
 * Sends a pending request's progress to the sidebar that made it, and builds the failure payloads
 * for draft and media requests.
 */
#include "host/draft_phase.hpp"

#include "host/host_events.hpp"
#include "host/state.hpp"

namespace host {

void emit_draft_phase(const framework::App& app, const std::string& req_id,
                      const nlohmann::json& payload) {
  const auto state = app.try_state<HostState>();
  if (!state) {
    return;
  }
  const auto label = state->pending_request_label(req_id);
  if (!label) {
    return;
  }
  // The request's page is closed, so its entry is dropped and later phases for it stop at the
  // label lookup.
  if (!app.window(*label)) {
    state->remove_pending_request(req_id);
    return;
  }
  // A failed send keeps the request: a later phase may still reach the page.
  (void)emit_host_event(app, *label, "toolbar.draftGen.phase", payload);
}

nlohmann::json draft_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation) {
  // e.g. ("r1", "timeout", 3) gives
  // {"reqId":"r1","phase":"failed","detail":{"errorCode":"timeout","fallbackUsed":false,"generation":3}}.
  return {{"reqId", req_id},
          {"phase", "failed"},
          {"detail", {{"errorCode", code}, {"fallbackUsed", false}, {"generation", generation}}}};
}

nlohmann::json media_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation) {
  // A media failure travels under phase "media_ready" with detail.state "failed", the same shape
  // the page expects for a media result.
  return {{"reqId", req_id},
          {"phase", "media_ready"},
          {"detail", {{"state", "failed"}, {"reason", code}, {"generation", generation}}}};
}

} // namespace host
