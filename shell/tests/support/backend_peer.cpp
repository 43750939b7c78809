/*
 * Scripted HTTP backend for tests. A Script records ordered steps: bytes to send, pauses, waits on
 * a condition, a stall until release, and a close. BackendPeer maps request paths to scripts and
 * plays the matching one for each request its net_test server hands it. Helpers build common
 * replies, including chunked bodies. on(), release() and play() share mutex_, and the destructor
 * calls release() so any player stalled in a script can finish.
 */
#include "backend_peer.hpp"

#include <algorithm>
#include <cstdio>
#include <thread>
#include <utility>

namespace backend_peer {

using namespace std::chrono_literals;

// Each builder appends one step with a single field set and returns the script so calls chain.
Script& Script::send(std::string bytes) {
  steps_.push_back({.bytes = std::move(bytes)});
  return *this;
}

Script& Script::pause(std::chrono::milliseconds how_long) {
  steps_.push_back({.pause = how_long});
  return *this;
}

Script& Script::wait_until(std::function<bool()> condition) {
  steps_.push_back({.condition = std::move(condition)});
  return *this;
}

Script& Script::stall() {
  steps_.push_back({.stall = true});
  return *this;
}

Script& Script::close() {
  steps_.push_back({.close = true});
  return *this;
}

// The content type becomes an extra header line passed to net_test::answer.
Script reply(int status, std::string_view body, std::string_view content_type) {
  return Script().send(
      net_test::answer(status, body, "Content-Type: " + std::string(content_type) + "\r\n"));
}

// Picks one of two 401 JSON bodies depending on not_logged_in.
Script unauthorized(bool not_logged_in) {
  return reply(401, not_logged_in ? R"({"code":401,"message":" 用户未登录 "})"
                                  : R"({"code":401,"message":"权限不足"})");
}

std::string chunked_head(int status, std::string_view content_type) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Test\r\nContent-Type: " + std::string(content_type) +
         "\r\nTransfer-Encoding: chunked\r\n\r\n";
}

std::string chunk(std::string_view data) {
  char size[20];
  // The size is written in lowercase hex, so 26 bytes gives "1a"; 20 chars hold any 64-bit size in
  // hex plus CRLF and the terminator.
  std::snprintf(size, sizeof size, "%zx\r\n", data.size());
  return size + std::string(data) + "\r\n";
}

// A zero-size chunk with an empty trailer ends the body.
std::string last_chunk() {
  return "0\r\n\r\n";
}

// Each chunk follows its pause, so the head goes at once and every chunk comes after a delay.
Script chunked(const std::vector<std::string>& chunks, std::chrono::milliseconds pause) {
  Script script;
  script.send(chunked_head());
  for (const auto& data : chunks)
    script.pause(pause).send(chunk(data));
  return script.send(last_chunk());
}

// Sends size bytes of 'a' in 1 MiB chunks with a shorter last one: 2.5 MiB gives 1, 1 and 0.5 MiB;
// size 0 sends only the head and last chunk.
Script chunked_flood(int status, std::size_t size) {
  constexpr std::size_t piece = 1024 * 1024;
  Script script;
  script.send(chunked_head(status, "text/plain"));
  for (std::size_t sent = 0; sent < size; sent += piece)
    script.send(chunk(std::string(std::min(piece, size - sent), 'a')));
  return script.send(last_chunk());
}

// Every request the server receives is handed to play.
BackendPeer::BackendPeer(std::optional<net_test::Identity> tls)
    : server_([this](net_test::Peer& peer, const ReceivedRequest& request) { play(peer, request); },
              std::move(tls)) {}

BackendPeer::~BackendPeer() {
  release();
}

std::string BackendPeer::origin() const {
  return server_.url("");
}

void BackendPeer::on(std::string path, Script script) {
  std::lock_guard lock(mutex_);
  // A later script for the same path replaces the earlier one; players hold a shared pointer, so
  // one already running keeps its script.
  scripts_.insert_or_assign(std::move(path), std::make_shared<const Script>(std::move(script)));
}

// released_ is set under the mutex before notifying, so a player about to wait cannot miss it, and
// later stall steps pass at once.
void BackendPeer::release() {
  std::lock_guard lock(mutex_);
  released_ = true;
  released_signal_.notify_all();
}

std::vector<ReceivedRequest> BackendPeer::requests() const {
  return server_.requests();
}

void BackendPeer::play(net_test::Peer& peer, const ReceivedRequest& request) {
  std::shared_ptr<const Script> script;
  {
    std::lock_guard lock(mutex_);
    // The query string is cut off before lookup; an unregistered path gets a 404 with an empty
    // body.
    const auto found = scripts_.find(path_of(request.target));
    script = found == scripts_.end() ? std::make_shared<const Script>(reply(404, "", "text/plain"))
                                     : found->second;
  }
  // Within one step the fields are acted on in this order: send, pause, condition, stall, close.
  for (const auto& step : script->steps_) {
    if (!step.bytes.empty())
      peer.send(step.bytes);
    if (step.pause > 0ms)
      std::this_thread::sleep_for(step.pause);
    if (step.condition) {
      // The condition is polled each millisecond for up to 10 s, after which the script goes on
      // anyway.
      const auto give_up = std::chrono::steady_clock::now() + 10s;
      while (!step.condition() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(1ms);
    }
    if (step.stall) {
      std::unique_lock lock(mutex_);
      released_signal_.wait(lock, [this] { return released_; });
    }
    if (step.close) {
      // Closing ends the script, so any later steps are skipped.
      peer.close();
      return;
    }
  }
}

// Keeps everything before the first '?'; with none, find gives npos and the whole target is kept.
std::string_view path_of(std::string_view target) {
  return target.substr(0, target.find('?'));
}

} // namespace backend_peer
