/*
 * Sends draft and media phase events to the window that made a pending request, and ends requests
 * with failure payloads. `emit_draft_phase` looks up the label by req_id and forgets any request
 * whose window is gone. The failure helpers build the payload, send it when the window exists, and
 * always remove the pending request. Media failures use the "media_ready" phase with a failed
 * state; draft failures use the "failed" phase.
 */
#include "host/link/draft_phase.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/state.hpp"

namespace host {

void emit_draft_phase(const framework::App& app, const std::string& req_id,
                      const nlohmann::json& payload) {
  const auto state = app.state<HostState>();
  const auto label = state->link().pending_request_label(req_id);
  // An unknown req_id, or one already ended, sends nothing.
  if (!label) {
    return;
  }
  if (!app.window(*label)) {
    state->link().remove_pending_request(req_id);
    return;
  }
  // A failed send keeps the request: a later phase may still reach the page.
  (void)records::emit_host_event(app, *label, "toolbar.draftGen.phase", payload);
}

namespace {

void emit_failure(const framework::App& app, std::string_view label, const std::string& req_id,
                  const nlohmann::json& payload) {
  if (app.window(label)) {
    (void)records::emit_host_event(app, label, "toolbar.draftGen.phase", payload);
  }
  // Removed whether or not the send happened, so later phases for this req_id find no label in
  // `emit_draft_phase` and are dropped.
  app.state<HostState>()->link().remove_pending_request(req_id);
}

} // namespace

void emit_draft_failure(const framework::App& app, std::string_view label,
                        const std::string& req_id, std::string_view page_event_type,
                        std::string_view code, std::int64_t generation) {
  // The page event type picks the payload shape; any other type gets the draft failure.
  if (page_event_type == "toolbar.media.request") {
    emit_media_failure(app, label, req_id, code, generation);
    return;
  }
  emit_failure(app, label, req_id, draft_failure(req_id, code, generation));
}

void emit_media_failure(const framework::App& app, std::string_view label,
                        const std::string& req_id, std::string_view code, std::int64_t generation) {
  emit_failure(app, label, req_id, media_failure(req_id, code, generation));
}

nlohmann::json draft_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation) {
  return {{"reqId", req_id},
          {"phase", "failed"},
          {"detail", {{"errorCode", code}, {"fallbackUsed", false}, {"generation", generation}}}};
}

nlohmann::json media_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation) {
  return {{"reqId", req_id},
          {"phase", "media_ready"},
          {"detail", {{"state", "failed"}, {"reason", code}, {"generation", generation}}}};
}

} // namespace host
