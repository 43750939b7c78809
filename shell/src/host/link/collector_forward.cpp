/*
 * Sends a body to a collector path as a spawned task. When a draft or media request is not
 * accepted, the failure becomes a final phase for the requesting sidebar and the pending request
 * is dropped. An unauthorized failure also marks the collector unavailable.
 */
#include "host/link/collector_forward.hpp"

#include <nlohmann/json.hpp>

#include "host/link/draft_phase.hpp"
#include "host/payload_members.hpp"
#include "host/state.hpp"

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

namespace {

bool accepted(const CollectorAnswer& answer) {
  if (!answer) {
    return false;
  }
  // Accepted means an answer with "ok": true; any other answer, or no answer at all, counts as a
  // failure.
  const auto& ok = payload_member(*answer, "ok");
  return ok.is_boolean() && ok.get<bool>();
}

std::string failure_code(const CollectorAnswer& answer) {
  if (!answer) {
    // No answer reports "interrupted"; an answer without an "error" text reports "bad_request".
    return "interrupted";
  }
  const auto* error = payload_text(*answer, "error");
  return error ? *error : "bad_request";
}

} // namespace

async::Task<void> ipc_forward_task(framework::App app, std::string path, nlohmann::json body) {
  const auto state = app.state<HostState>();
  auto call = ipc_call(*state, path, body);
  const auto answer = co_await std::move(call);
  // Only an unauthorized failure changes the link state; every answer still goes through
  // handle_forward_answer.
  if (!answer && answer.error().kind == CollectorFailure::unauthorized) {
    state->link().mark_collector_unavailable();
  }
  handle_forward_answer(app, path, body, answer);
}

void forward_to_collector(const framework::App& app, async::Runtime& runtime, std::string path,
                          nlohmann::json body) {
  runtime.spawn(ipc_forward_task(app, std::move(path), std::move(body)));
}

void handle_forward_answer(const framework::App& app, const std::string& path,
                           const nlohmann::json& body, const CollectorAnswer& answer) {
  // Accepted answers, and paths other than the two request endpoints, need no follow-up.
  if (accepted(answer) || (path != "/local/media" && path != "/local/draftgen")) {
    return;
  }
  const auto* req_id = payload_text(body, "reqId");
  if (req_id == nullptr || req_id->empty()) {
    return;
  }
  const auto state = app.state<HostState>();
  const auto pending = state->link().find_pending_request(*req_id);
  // A request that is no longer pending reports generation 0.
  const auto generation = pending ? pending->generation : 0;
  const auto code = failure_code(answer);
  // The path decides first, but on "/local/draftgen" a pending request of kind "media" still gets
  // the media failure shape.
  const bool media = path == "/local/media" || (pending && pending->kind == "media");
  emit_draft_phase(app, *req_id,
                   media ? media_failure(*req_id, code, generation)
                         : draft_failure(*req_id, code, generation));
  // The request is dropped after its failure is sent, since a failure is final.
  state->link().remove_pending_request(*req_id);
}

} // namespace host
