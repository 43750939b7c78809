// The page command `local_chat_recent`: the chat that the collector captured on this machine for
// one account and peer, read straight from the collector that "ipc.json" names (its own probe,
// request and token), with one retry when the collector refuses the token.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "host/commands/local_chat_answer.hpp"
#include "net/net.hpp"

namespace host {

struct LocalChatLimits {
  std::chrono::milliseconds probe = std::chrono::seconds(3);
  // From connecting until the body has been read.
  std::chrono::milliseconds request = std::chrono::seconds(12);
};

// Whether a TCP connection to the port of 127.0.0.1 stands within the limit; nothing is sent.
async::Task<bool> probe_collector_port(std::uint16_t port, std::chrono::milliseconds limit);

enum class ChatFetchFailure { timeout, connect, other };

struct ChatFetchAnswer {
  std::uint16_t status = 0;
  nlohmann::json body;
};

// GET "/local/read_recent_chat" with the arguments and the token; the body must be JSON
// whatever the status.
async::Task<std::expected<ChatFetchAnswer, ChatFetchFailure>>
fetch_recent_chat(net::Client client, ChatEndpoint endpoint, LocalChatArgs args,
                  std::chrono::milliseconds limit);

// The page's answer: the checked record, or {"error": code, "ok": false}.
async::Task<nlohmann::json> local_chat_recent(net::Client client, nlohmann::json account,
                                              nlohmann::json peer,
                                              std::optional<nlohmann::json> days,
                                              std::optional<nlohmann::json> limit,
                                              LocalChatLimits limits = {});

} // namespace host
