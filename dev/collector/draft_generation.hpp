// The collector's side of local draft generation, as far as development needs it: a request for
// the recognised customer reads the chat and generates, one step per phase, and ends "ready" with
// a draft whose session the development backend holds; a request for anyone else ends "failed".
#pragma once

#include <chrono>
#include <string>

#include "collector_peer.hpp"

namespace dev_collector {

inline constexpr std::chrono::milliseconds draft_generation_step{400};

struct GeneratedDraft {
  std::string customer_wxid;
  std::string session_id;
  std::string registry_id;
};

// Answers every "/local/draftgen" {"reqId", "customerWxId"} with "draftgen.phase" events for
// that reqId; a body without a reqId plays nothing.
void play_draft_generations(CollectorPeer& peer, GeneratedDraft draft);

} // namespace dev_collector
