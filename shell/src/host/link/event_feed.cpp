/*
 * Keeps the stored collector snapshot and the events cursor current. `refresh_collector_state`
 * reads the descriptor file, then GETs "/local/state" and "/local/bindings" against the fresh
 * snapshot. When a GET fails it falls back on the earlier snapshot's values, marked stale, and
 * stores the result. `poll_events` long-polls "/local/events" from the stored cursor, and
 * `read_feed_answer` advances that cursor. Polling needs a stored valid snapshot; without one it
 * fails as unavailable before sending.
 */
#include "host/link/event_feed.hpp"

#include <nlohmann/json.hpp>

#include "records/json_file.hpp"
#include "records/paths.hpp"

#include <algorithm>

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

using Json = nlohmann::json;

namespace {

// The request holds `snapshot` by reference, so it must outlive the await; callers pass a local.
async::Task<CollectorAnswer> get(const HostState& state, const records::CollectorSnapshot& snapshot,
                                 std::string path, std::chrono::seconds timeout) {
  CollectorRequest request{.timeout = timeout,
                           .method = "GET",
                           .client = state.client(),
                           .snapshot = snapshot,
                           .path = std::move(path),
                           .body = std::nullopt};
  auto answer = co_await collector_request(std::move(request));
  co_return answer;
}

} // namespace

FeedAnswer read_feed_answer(CollectorLinkState& link, const Json& answer) {
  FeedAnswer feed;
  if (!answer.is_object()) {
    // A non-object answer gives no events and no reset, and leaves the cursor alone.
    return feed;
  }
  if (const auto reset = answer.find("reset"); reset != answer.end() && reset->is_boolean()) {
    feed.reset = reset->get<bool>();
  }
  std::int64_t cursor = 0;
  if (const auto next = answer.find("next_since"); next != answer.end()) {
    // A "next_since" that is not an integer counts as 0.
    cursor = as_i64(*next).value_or(0);
  }
  if (const auto events = answer.find("events"); events != answer.end() && events->is_array()) {
    for (const auto& event : *events) {
      if (event.is_object()) {
        if (const auto seq = event.find("seq"); seq != event.end()) {
          // With next_since 10 and seqs 12 then 11, the cursor ends at 12; an event without a
          // usable seq leaves it, and non-object events are still passed on.
          cursor = std::max(cursor, as_i64(*seq).value_or(cursor));
        }
      }
      feed.events.push_back(event);
    }
  }
  // Stored even when lower than before: the collector may have started its numbering anew.
  if (cursor > 0) {
    link.set_events_cursor(cursor);
  }
  return feed;
}

std::string events_path(std::optional<std::int64_t> cursor) {
  std::string path = "/local/events?";
  if (cursor) {
    // With cursor 42: "/local/events?since=42&wait=25".
    path += "since=" + std::to_string(*cursor) + "&";
  }
  return path + "wait=" + std::to_string(events_wait_seconds);
}

async::Task<RefreshOutcome> refresh_collector_state(HostState& state) {
  const auto descriptor = records::read_json_file(records::ipc_json_path());
  if (!descriptor) {
    co_return RefreshOutcome::descriptor_unreadable;
  }
  auto fresh = read_ipc_info(*descriptor);
  if (!fresh) {
    co_return RefreshOutcome::descriptor_unusable;
  }
  // A descriptor that parses but is marked not valid is not stored either.
  if (!fresh->valid) {
    co_return RefreshOutcome::descriptor_not_valid;
  }
  const auto earlier = state.link().collector_snapshot();
  // Compared before anything is stored, against the snapshot in use until now.
  const bool new_boot = fresh->boot_id != earlier.boot_id;

  std::string state_path = "/local/state";
  // Uses the fresh snapshot's address and token, not the stored ones.
  const auto state_answer = co_await get(state, *fresh, std::move(state_path), state_timeout);
  if (state_answer) {
    read_state_answer(*fresh, *state_answer);
  } else if (!earlier.valid) {
    co_return RefreshOutcome::state_unavailable;
  } else {
    fresh->readiness = earlier.readiness;
    fresh->recognize = earlier.recognize;
    fresh->generation = earlier.generation;
    fresh->state_stale = true;
  }

  std::string bindings_path = "/local/bindings";
  const auto bindings_answer =
      co_await get(state, *fresh, std::move(bindings_path), bindings_timeout);
  // A bindings failure never stops the refresh; it only marks the bindings stale.
  if (bindings_answer) {
    read_bindings_answer(*fresh, *bindings_answer);
  } else {
    fresh->bindings = earlier.bindings;
    fresh->bindings_stale = true;
  }
  fresh->stale = fresh->state_stale || fresh->bindings_stale;

  if (new_boot) {
    // Only on a new boot, so a cursor from the old numbering is not sent to the new collector.
    state.link().reset_events_cursor();
  }
  state.link().store_snapshot(std::move(*fresh));
  co_return RefreshOutcome::applied;
}

async::Task<std::expected<FeedAnswer, CollectorError>> poll_events(HostState& state) {
  const auto snapshot = state.link().collector_snapshot();
  // An invalid snapshot fails without sending a request.
  if (!snapshot.valid) {
    co_return std::unexpected(CollectorError{CollectorFailure::unavailable});
  }
  auto path = events_path(state.link().read_events_cursor());
  const auto answer = co_await get(state, snapshot, std::move(path), events_timeout);
  if (!answer) {
    co_return std::unexpected(answer.error());
  }
  co_return read_feed_answer(state.link(), *answer);
}

} // namespace host
