// A stand-in collector on 127.0.0.1: it writes "ipc.json", answers the endpoints the shell uses,
// holds the event long-poll, records what it was sent, and can be scripted to misbehave.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace dev_collector {

struct Received {
  std::string method;
  // Path with its query, as sent.
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Value of the first header of that name (ASCII case-insensitive), or "".
  std::string header(std::string_view name) const;
  std::string path() const;
};

// One scripted answer. `raw` replaces the whole answer (status line and all) when not empty, so
// broken framing can be sent; the connection is closed after it. `stall` accepts the request and
// never answers until the peer stops. A `byte_pause` sends the answer one byte at a time with
// that pause after each, and closes the connection after it.
struct Scripted {
  int status = 200;
  std::string body{};
  std::string content_type = "application/json";
  std::string raw{};
  bool stall = false;
  std::chrono::milliseconds byte_pause{0};
};

// One message of a chat as the collector keeps it ("/local/read_recent_chat"); `ts` in seconds.
struct ChatMessage {
  std::int64_t ts = 0;
  std::string direction; // "incoming" or "outgoing"
  int local_type = 1;    // 1 text, 3 image, ...
  std::string text;
  std::int64_t server_id = 0;
  std::string sender_wxid;
};

class CollectorPeer {
public:
  // Listens on an ephemeral port of 127.0.0.1 and writes the descriptor to `ipc_json`.
  CollectorPeer(std::filesystem::path ipc_json, std::string token);
  ~CollectorPeer();
  CollectorPeer(const CollectorPeer&) = delete;
  CollectorPeer& operator=(const CollectorPeer&) = delete;

  std::uint16_t port() const;
  const std::string& token() const;
  std::string boot_id() const;

  // The descriptor as written; members set here override the defaults on the next write.
  nlohmann::json descriptor() const;
  void set_descriptor_member(const std::string& name, nlohmann::json value);
  void write_descriptor() const;

  // A new boot id, fresh generation, empty feed; the descriptor is written again.
  void restart();

  // "/local/state": readiness and recognitions (boot id and generation are added).
  void set_readiness(nlohmann::json readiness);
  void set_recognize(nlohmann::json recognize);
  void set_generation(std::int64_t generation);
  // "/local/bindings"
  void bind(std::uint32_t pid, std::string wxid);
  void unbind(std::uint32_t pid);

  // "/local/read_recent_chat": the messages of one chat of a bound account, answered within the
  // asked window of days and limit, newest last; a chat not set here has none.
  void set_recent_chat(std::string account, std::string peer, std::vector<ChatMessage> messages);

  // Appends to the feed with the next sequence number and wakes a waiting poll.
  void push_event(std::string type, nlohmann::json payload);
  // The next poll answers "reset": true.
  void push_reset();
  // Upper bound on how long a poll is held, whatever its "wait" asks.
  void set_poll_hold(std::chrono::milliseconds limit);

  // The next request to `path` (without query) gets this answer instead of the normal one.
  void script_once(std::string path, Scripted answer);
  // Every request to `path` gets it until `clear_script`.
  void script_always(std::string path, Scripted answer);
  void clear_script(const std::string& path);

  // After answering an authorised POST to `path` (without query), runs `handler` with the
  // request's JSON body (null when it is not JSON) on the connection's thread, outside the lock,
  // before that connection's next request is read.
  void on_post(std::string path, std::function<void(const nlohmann::json& body)> handler);

  std::vector<Received> requests() const;
  std::vector<Received> requests_to(std::string_view path) const;
  int connections() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

} // namespace dev_collector
