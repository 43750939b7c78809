// The page's two doors to the operator's backend: `http_request` reads an answer whole,
// `http_stream` hands a 2xx body to the page's channel chunk by chunk. Both guard the path, send
// the mirrored login along where it belongs, and report a backend's refusal of that login.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/commands/http_answer.hpp"
#include "host/commands/http_request_building.hpp"
#include "host/state.hpp"
#include "shell/options.hpp"

namespace host {

// Where a proxied request goes and under which login, settled once before it is built.
struct ProxyTarget {
  std::string normalised_path;
  std::string url{};
  CredentialSnapshot credential{};
  // Whether the request carries the captured token, so that a 401 can mean it expired.
  bool carried = false;
};

// The guarded path on the backend's origin, with the login mirrored now; "bad_path" for a path
// that the guard refuses.
std::expected<ProxyTarget, std::string> proxy_target(HostState& state,
                                                     const shell::Options& options,
                                                     std::string_view path,
                                                     const std::optional<nlohmann::json>& query);

// Sends `request`, built for `target`, and answers {"generation", "json", "status"} for every
// status the backend answers, or rejects with a bare failure code ("response_too_large" for a body
// past `body_limit`). A refused login's expiry runs on `runtime`, unawaited, as in `http_stream`.
async::Task<void> http_request(framework::App app, async::Runtime& runtime, net::Client client,
                               ProxyTarget target, net::Request request, framework::Answer answer,
                               std::size_t body_limit);

struct HttpStreamArgs {
  // The calling window's, which owns the stream.
  std::string label;
  std::string path;
  ProxyParts parts;
  std::optional<std::uint64_t> inactivity_ms{};
  std::optional<std::string> request_id{};
  framework::Channel on_chunk;
  // The most of a refused answer's body that is read for its "detail".
  std::size_t refused_body_limit = proxy_body_limit;
};

// Registered under its stream id until it ends, so that `cancel_stream` reaches it. Answers
// {"generation", "status", "streamId"} once the last chunk went to the channel, with "detail"
// for a status outside 200..299; or a bare failure code.
async::Task<std::expected<nlohmann::json, std::string>>
http_stream(framework::App app, async::Runtime& runtime, std::shared_ptr<HostState> state,
            std::shared_ptr<const shell::Options> options, HttpStreamArgs args);

} // namespace host
