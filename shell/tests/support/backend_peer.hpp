// A stand-in for the operator's backend on 127.0.0.1, plain or HTTPS: each path answers with a
// script of raw sends, pauses, stalls and early closes, so that whole answers, chunked streams,
// other charsets, silent upstreams and 401 refusals can all be played; every request is recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_server.hpp"
#include "test_pki.hpp"

namespace backend_peer {

using net_test::ReceivedRequest;

// What the peer does for one request, step by step.
class Script {
public:
  Script& send(std::string bytes);
  Script& pause(std::chrono::milliseconds how_long);
  // Waits until the condition holds (checked every millisecond, given up after 10 s), e.g.
  // until the page has received the chunk before.
  Script& wait_until(std::function<bool()> condition);
  // Holds the connection, sending nothing, until the peer is released or stopped.
  Script& stall();
  // Closes the connection after the steps before.
  Script& close();

private:
  friend class BackendPeer;
  struct Step {
    std::string bytes{};
    std::chrono::milliseconds pause{0};
    std::function<bool()> condition{};
    bool stall = false;
    bool close = false;
  };
  std::vector<Step> steps_;
};

// A whole answer with a Content-Length.
Script reply(int status, std::string_view body,
             std::string_view content_type = "application/json; charset=utf-8");
// A 401 whose JSON "message" is "用户未登录" when `not_logged_in`, else another refusal.
Script unauthorized(bool not_logged_in);
// The head of a chunked answer; follow it with `chunk`s and `last_chunk`.
std::string chunked_head(int status = 200,
                         std::string_view content_type = "text/event-stream; charset=utf-8");
std::string chunk(std::string_view data);
std::string last_chunk();
// A chunked 200 with a pause before each chunk.
Script chunked(const std::vector<std::string>& chunks, std::chrono::milliseconds pause);
// A chunked answer of `size` bytes of "a" with no length announced, in chunks of 1 MiB.
Script chunked_flood(int status, std::size_t size);

class BackendPeer {
public:
  // HTTPS with the identity, else plain HTTP. Unscripted paths answer 404 with an empty body.
  explicit BackendPeer(std::optional<net_test::Identity> tls = std::nullopt);
  // Releases every stall first, so that no connection keeps the peer from stopping.
  ~BackendPeer();
  BackendPeer(const BackendPeer&) = delete;
  BackendPeer& operator=(const BackendPeer&) = delete;

  // "http://127.0.0.1:<port>" (or https), without a trailing "/".
  std::string origin() const;
  // Every request for the path (the target without its query) plays the script.
  void on(std::string path, Script script);
  // Ends every stall, present and future.
  void release();
  std::vector<ReceivedRequest> requests() const;

private:
  void play(net_test::Peer& peer, const ReceivedRequest& request);

  mutable std::mutex mutex_;
  std::condition_variable released_signal_;
  bool released_ = false;
  // Shared with the requests that play them, so that a long answer is never copied.
  std::map<std::string, std::shared_ptr<const Script>, std::less<>> scripts_;
  // Last, so that it stops (and joins its connections) before the scripts go.
  net_test::LoopbackServer server_;
};

// The target's path without its query.
std::string_view path_of(std::string_view target);

} // namespace backend_peer
