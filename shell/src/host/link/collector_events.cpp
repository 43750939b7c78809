/*
 * Routes each collector feed event to a handler by its "type". Recognition events go to
 * deliver_recognition, and draft and media progress go to the requesting sidebar. Binding changes
 * go to handle_binding_changed, upgrade state goes to every open sidebar, and auth expiry goes to
 * the credential mirror. The link state ties each pending reqId to its sidebar and kind. A request
 * is removed when its draft reaches "ready" or "failed", or when its media result is not deferred.
 * An event without a string "type" matches no branch and is dropped.
 */
#include "host/link/collector_events.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/binding_change.hpp"
#include "host/link/credential_events.hpp"
#include "host/link/draft_phase.hpp"
#include "host/link/recognition_routing.hpp"
#include "host/link/snapshot.hpp"
#include "host/payload_members.hpp"
#include "host/state.hpp"
#include "shell/state.hpp"

#include <string>
#include <vector>

namespace host {

namespace {

const std::string* request_id(const nlohmann::json& payload) {
  const auto* req_id = payload_text(payload, "reqId");
  // An empty reqId is treated the same as a missing one.
  return req_id && !req_id->empty() ? req_id : nullptr;
}

void forward_draft_phase(const framework::App& app, const nlohmann::json& payload) {
  const auto* req_id = request_id(payload);
  if (req_id == nullptr) {
    return;
  }
  const auto state = app.state<HostState>();
  // The collector reports media progress on this type too; the page knows it as a media result.
  if (state->link().pending_request_kind(*req_id) == "media") {
    forward_media_ready(app, payload);
    return;
  }
  emit_draft_phase(app, *req_id, payload);
  // Only terminal phases end the request; intermediate phases leave it pending, so later phases
  // still find the sidebar.
  if (const auto* phase = payload_text(payload, "phase");
      phase && (*phase == "ready" || *phase == "failed")) {
    state->link().remove_pending_request(*req_id);
  }
}

void broadcast_upgrade_state(const framework::App& app, shell::ShellState& shell,
                             const nlohmann::json& payload) {
  // A poisoned labels lock gives no labels, and then no sidebar hears the upgrade.
  for (const auto& label : shell.sidebars.labels().value_or(std::vector<std::string>{})) {
    if (app.window(label)) {
      (void)records::emit_host_event(app, label, "toolbar.upgradeState", payload);
    }
  }
}

void expire_credential(const framework::App& app, const nlohmann::json& payload) {
  // Missing or unreadable generations both become -1.
  const auto previous = as_i64(payload_member(payload, "previous_generation")).value_or(-1);
  const auto generation = as_i64(payload_member(payload, "generation")).value_or(-1);
  const auto state = app.state<HostState>();
  // An expiry of a generation no longer held concerns a login that is already gone.
  if (previous >= 0 && previous != state->credentials().generation()) {
    return;
  }
  revoke_credential(state->credentials(), state->streams(), generation);
  emit_auth_state(app, "expired", generation, previous);
}

} // namespace

void forward_media_ready(const framework::App& app, const nlohmann::json& payload) {
  const auto* req_id = request_id(payload);
  if (req_id == nullptr) {
    return;
  }
  const auto& detail = payload_member(payload, "detail");
  const auto& deferred = payload_member(detail, "deferred");
  // The page gets a payload rebuilt from reqId and detail alone, with phase "media_ready" whatever
  // phase the collector sent.
  emit_draft_phase(
      app, *req_id,
      nlohmann::json{{"reqId", *req_id}, {"phase", "media_ready"}, {"detail", detail}});
  // Only an explicit true keeps the request pending; a missing or non-boolean "deferred" ends it.
  if (!(deferred.is_boolean() && deferred.get<bool>())) {
    app.state<HostState>()->link().remove_pending_request(*req_id);
  }
}

void dispatch_collector_event(const framework::App& app, async::Runtime& runtime,
                              const nlohmann::json& event) {
  const auto* type_text = payload_text(event, "type");
  const std::string type = type_text ? *type_text : std::string();
  const auto& payload = payload_member(event, "payload");
  const auto shell = app.state<shell::ShellState>();
  if (type == "recognize.started" || type == "recognize.succeeded" || type == "recognize.failed") {
    deliver_recognition(app, runtime, payload);
  } else if (type == "draftgen.phase") {
    forward_draft_phase(app, payload);
  } else if (type == "media.ready") {
    forward_media_ready(app, payload);
  } else if (type == "binding.changed") {
    handle_binding_changed(app, runtime, payload);
  } else if (type == "upgrade.state") {
    broadcast_upgrade_state(app, *shell, payload);
  } else if (type == "auth.expired") {
    expire_credential(app, payload);
  }
}

} // namespace host
