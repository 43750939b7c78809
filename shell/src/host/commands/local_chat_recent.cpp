#include "host/commands/local_chat_recent.hpp"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/link/collector_request.hpp"
#include "records/paths.hpp"
#include "text/json_reader.hpp"

namespace host {
namespace {

using Json = nlohmann::json;

ChatFetchFailure fetch_failure(net::FailureKind kind) {
  switch (kind) {
  case net::FailureKind::timeout:
    return ChatFetchFailure::timeout;
  case net::FailureKind::connect:
    return ChatFetchFailure::connect;
  default:
    return ChatFetchFailure::other;
  }
}

Json fetch_failure_answer(ChatFetchFailure failure) {
  switch (failure) {
  case ChatFetchFailure::timeout:
    return local_chat_error("timeout");
  case ChatFetchFailure::connect:
    return local_chat_error("ipc_unreachable");
  case ChatFetchFailure::other:
    break;
  }
  return local_chat_error("internal");
}

// One probe and request; nothing when the collector refused the token (401).
async::Task<std::optional<Json>> attempt(net::Client client, ChatEndpoint endpoint,
                                         LocalChatArgs args, LocalChatLimits limits) {
  const bool open = co_await probe_collector_port(endpoint.port, limits.probe);
  if (!open)
    co_return local_chat_error("ipc_unreachable");
  const auto fetched =
      co_await fetch_recent_chat(std::move(client), std::move(endpoint), args, limits.request);
  if (!fetched)
    co_return fetch_failure_answer(fetched.error());
  if (fetched->status == 200)
    co_return build_local_chat_answer(fetched->body, args);
  if (fetched->status == 401)
    co_return std::nullopt;
  co_return local_chat_error("internal");
}

} // namespace

async::Task<bool> probe_collector_port(std::uint16_t port, std::chrono::milliseconds limit) {
  co_return co_await net::probe_tcp("127.0.0.1", port, limit);
}

async::Task<std::expected<ChatFetchAnswer, ChatFetchFailure>>
fetch_recent_chat(net::Client client, ChatEndpoint endpoint, LocalChatArgs args,
                  std::chrono::milliseconds limit) {
  net::Request request;
  request.url = "http://127.0.0.1:" + std::to_string(endpoint.port) + "/local/read_recent_chat";
  request.query = {{"account", args.account},
                   {"peer", args.peer},
                   {"days", std::to_string(args.days)},
                   {"limit", std::to_string(args.limit)}};
  if (!request.headers.append("X-IPC-Token", endpoint.token))
    co_return std::unexpected(ChatFetchFailure::other);
  request.timeout = limit;

  auto response = co_await client.send(std::move(request));
  if (!response)
    co_return std::unexpected(fetch_failure(response.error().kind));
  const auto text = co_await response->read_text(collector_body_limit);
  if (!text)
    co_return std::unexpected(fetch_failure(text.error().kind));
  auto body = text::read_json(*text);
  if (!body)
    co_return std::unexpected(ChatFetchFailure::other);
  co_return ChatFetchAnswer{response->status(), std::move(*body)};
}

async::Task<Json> local_chat_recent(net::Client client, Json account, Json peer,
                                    std::optional<Json> days, std::optional<Json> limit,
                                    LocalChatLimits limits) {
  const auto args = local_chat_args(account, peer, days, limit);
  if (!args)
    co_return local_chat_error("bad_request");
  const auto endpoint = read_chat_descriptor(records::ipc_json_path());
  if (!endpoint)
    co_return local_chat_error("ipc_unavailable");
  auto first = co_await attempt(client, *endpoint, *args, limits);
  if (first)
    co_return std::move(*first);

  // The collector may have restarted with a new port or token since the descriptor was read.
  const auto renewed = read_chat_descriptor(records::ipc_json_path());
  if (!renewed || *renewed == *endpoint)
    co_return local_chat_error("ipc_unavailable");
  auto second = co_await attempt(client, *renewed, *args, limits);
  co_return second ? std::move(*second) : local_chat_error("ipc_unavailable");
}

} // namespace host
