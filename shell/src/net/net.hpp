#pragma once
// The HTTP client shared by every request of the shell: its answers and the TCP probe.

#include "async/async.hpp"
#include "net/http_types.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace net {

class Exchange;

// An answer whose head has arrived. It owns its connection until the body has been read to its
// end (the connection then goes back to the pool) or it is dropped (the connection is closed).
// One task at a time may use it. A default-constructed or moved-from Response holds no answer.
class Response {
public:
  Response();
  Response(Response&&) noexcept;
  Response& operator=(Response&&) noexcept;
  ~Response();

  std::uint16_t status() const;
  const Headers& headers() const;

  // The whole body, raw, then decoded by its byte-order mark, else the Content-Type charset,
  // else UTF-8. A body longer than `limit` bytes fails as `too_large` once the limit is passed
  // (or at once when its announced length passes it).
  async::Task<std::expected<std::string, Failure>>
  read_bytes(std::optional<std::size_t> limit = std::nullopt);
  async::Task<std::expected<std::string, Failure>>
  read_text(std::optional<std::size_t> limit = std::nullopt);
  std::string decode_text(std::string_view body) const;

  // The next piece of the body as it arrives (never empty; chunks already received together
  // come as one piece), or nothing at the end of the body.
  // Trailer fields are skipped. A piece already received is returned even when the idle deadline
  // has passed; otherwise the wait ends with `inactivity` at the idle deadline.
  async::Task<std::expected<std::optional<std::string>, Failure>>
  next_chunk(std::optional<async::Clock::time_point> idle_deadline = std::nullopt);

private:
  friend class Client;
  explicit Response(std::unique_ptr<Exchange> exchange);
  std::unique_ptr<Exchange> exchange_;
};

// One client for all requests: a keep-alive pool per origin (scheme, host, port), TLS checked
// against the system store with the host name, no proxies, no redirects followed (a 3xx is an
// answer like any other), no compression. Copies share the pool. Must not outlive the runtime
// whose executor it was given.
class Client {
public:
  static std::expected<Client, std::string> create(async::Executor executor,
                                                   ClientSettings settings = {});

  // Sends the request and waits for the answer head (informational 1xx heads are skipped). Any
  // number of tasks may send at once. A connection whose exchange failed is closed, never reused.
  async::Task<std::expected<Response, Failure>> send(Request request) const;

private:
  struct Impl;
  explicit Client(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

// Whether a TCP connection to the address (an IP literal) stands within the limit; the
// connection is closed at once.
async::Task<bool> probe_tcp(std::string address, std::uint16_t port,
                            std::chrono::milliseconds limit);

} // namespace net
