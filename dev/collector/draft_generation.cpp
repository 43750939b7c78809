/*
 * Registers a POST handler for "/local/draftgen" that pushes "draftgen.phase" events carrying the
 * request's reqId: "precheck", then "failed" for any customer but the configured one (or when none
 * is configured), otherwise "reading", "generating" and "ready" with the draft's ids, sleeping one
 * draft_generation_step between phases.
 */
#include "draft_generation.hpp"

#include <thread>

namespace dev_collector {

namespace {

// Yields "" for a non-object body (such as the null of a non-JSON body), a missing member or a
// non-string one.
std::string text_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object() || !body.contains(name) || !body[name].is_string()) {
    return {};
  }
  return body[name].get<std::string>();
}

} // namespace

void play_draft_generations(CollectorPeer& peer, GeneratedDraft draft) {
  // The draft is copied into the handler, but the peer is held by reference and must outlive it.
  peer.on_post("/local/draftgen", [&peer, draft](const nlohmann::json& body) {
    const auto req_id = text_member(body, "reqId");
    if (req_id.empty()) {
      return;
    }
    const auto phase = [&peer, &req_id](const char* name, nlohmann::json detail) {
      peer.push_event("draftgen.phase",
                      {{"reqId", req_id}, {"phase", name}, {"detail", std::move(detail)}});
    };
    // The steps run on the request's connection, which has its answer already.
    phase("precheck", {{"readMs", 12}});
    std::this_thread::sleep_for(draft_generation_step);
    if (draft.customer_wxid.empty() || text_member(body, "customerWxId") != draft.customer_wxid) {
      // Only the recognised customer's chat was read.
      phase("failed", {{"errorCode", "task_error"}, {"fallbackUsed", false}});
      return;
    }
    phase("reading", {{"readMs", 21}});
    std::this_thread::sleep_for(draft_generation_step);
    phase("generating", nlohmann::json::object());
    std::this_thread::sleep_for(draft_generation_step);
    phase("ready", {{"sessionId", draft.session_id}, {"registryId", draft.registry_id}});
  });
}

} // namespace dev_collector
