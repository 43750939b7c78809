// Keeping the snapshot in step with the collector: the refresh from "ipc.json", "/local/state"
// and "/local/bindings", and the long-poll of the event feed with its cursor.
#pragma once

#include <expected>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "host/link/collector_request.hpp"
#include "host/state.hpp"

namespace host {

enum class RefreshOutcome {
  applied,
  descriptor_unreadable,
  descriptor_unusable,
  descriptor_not_valid,
  state_unavailable,
};

struct FeedAnswer {
  std::vector<nlohmann::json> events;
  bool reset = false;
};

inline constexpr int events_wait_seconds = 25;

// "/local/events?wait=25", or with "since=<cursor>&" before the wait.
std::string events_path(std::optional<std::int64_t> cursor);

// The events of a feed answer in feed order and whether it asks for a reset. The cursor it
// carries (the highest "seq", at least "next_since") is stored when positive.
FeedAnswer read_feed_answer(CollectorLinkState& link, const nlohmann::json& answer);

async::Task<RefreshOutcome> refresh_collector_state(HostState& state);
async::Task<std::expected<FeedAnswer, CollectorError>> poll_events(HostState& state);

} // namespace host
