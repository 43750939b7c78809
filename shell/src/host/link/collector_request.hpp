// Every request of the shell to the collector but the chat reader's: authenticated with the
// collector's token, sent to its loopback port, and answered as JSON or one failure kind.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "host/link/snapshot.hpp"
#include "net/net.hpp"

namespace host {

// The numbers are the collector link's own; 3 is unassigned.
enum class CollectorFailure : std::uint8_t {
  unavailable = 0,
  transport = 1,
  unauthorized = 2,
  bad_body = 4,
  status = 5,
};

struct CollectorError {
  CollectorFailure kind;
  // Meaningful for `status` only.
  std::uint16_t status = 0;
  // A `transport` failure because the time-out expired; the credential commands tell it apart.
  bool timed_out = false;
  bool operator==(const CollectorError&) const = default;
};

using CollectorAnswer = std::expected<nlohmann::json, CollectorError>;

struct CollectorRequest {
  std::chrono::nanoseconds timeout;
  std::string method;
  const net::Client& client;
  const records::CollectorSnapshot& snapshot;
  // With its query; appended to the base URL unchanged.
  std::string path;
  std::optional<nlohmann::json> body;
};

// Far above the largest real snapshot; a longer answer is a bad body.
inline constexpr std::size_t collector_body_limit = 16 * 1024 * 1024;
inline constexpr std::chrono::seconds events_timeout{35};
inline constexpr std::chrono::seconds state_timeout{3};
inline constexpr std::chrono::seconds bindings_timeout{3};
inline constexpr std::chrono::seconds post_timeout{5};

// A successful answer's decoded body: null when blank, else its one JSON document; a bad body
// when it does not parse or still starts with a byte-order mark.
CollectorAnswer parse_collector_answer(std::string_view text);

async::Task<CollectorAnswer> collector_request(CollectorRequest request);

class HostState;

// A POST with the 5 s time-out on a copy of the stored snapshot, taken when the call starts.
async::Task<CollectorAnswer> ipc_call(const HostState& state, std::string path,
                                      std::optional<nlohmann::json> body);

} // namespace host
