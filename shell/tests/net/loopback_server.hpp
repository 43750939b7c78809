#pragma once
// A scriptable HTTP/1.1 server on 127.0.0.1 (plain or TLS) that records what it receives. Each
// connection has its own thread; the handler answers with raw bytes, so it can also send broken
// or slow answers.

#include "test_pki.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net_test {

struct ReceivedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers; // as sent
  std::string body;
  int connection = 0; // 1 for the first accepted connection, and so on
};

class Peer {
public:
  virtual ~Peer() = default;
  virtual void send(std::string_view bytes) = 0;
  // Closes the connection after the handler returns.
  void close() { closing_ = true; }
  bool closing() const { return closing_; }

private:
  bool closing_ = false;
};

class LoopbackServer {
public:
  using Handler = std::function<void(Peer&, const ReceivedRequest&)>;

  explicit LoopbackServer(Handler handler, std::optional<Identity> tls = std::nullopt);
  ~LoopbackServer();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port><path>", or https with a TLS identity.
  std::string url(std::string_view path) const;
  std::vector<ReceivedRequest> requests() const;
  int connections() const;

private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// "HTTP/1.1 <status> <reason>" with a Content-Length, the extra header lines (each ending in
// CRLF) and the body.
std::string answer(int status, std::string_view body, std::string_view extra_headers = "");

// A port on 127.0.0.1 on which nothing listens.
std::uint16_t closed_port();

// A one-shot flag that a test thread and a server thread wait on; waits give up after a limit so
// that a fault fails the test instead of hanging it.
class Gate {
public:
  void open();
  bool wait(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

} // namespace net_test
