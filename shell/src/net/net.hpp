#pragma once
// The HTTP client shared by every request of the shell, and the helpers that build requests.

#include "async/async.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Why an exchange failed. A time-out anywhere wins; then a connection that could not be made
// (name resolution, TCP or TLS set-up); then a failure to read the answer body to its end; else
// `other` (an invalid URL or method, a failed send, a connection lost before the answer head).
// `inactivity`: the idle deadline given to `Response::next_chunk` passed first.
enum class FailureKind { timeout, connect, body, other, inactivity };

struct Failure {
  FailureKind kind;
  // For diagnostics only: it may hold the URL.
  std::string detail;
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The text trimmed of white space and upper-cased, when it is a token (RFC 9110);
// else "invalid HTTP method".
std::expected<std::string, std::string> parse_method(std::string_view text);

// application/x-www-form-urlencoded: "a=1&b=x+y".
std::string form_urlencode(const Pairs& pairs);

// type "/" subtype *( OWS ";" OWS [ name "=" ( token / quoted-string ) ] ), RFC 9110.
bool is_media_type(std::string_view text);

// Header fields in order; names are kept lower-case and may repeat.
class Headers {
public:
  // Fails with "invalid HTTP header name" (empty or not a token) or "failed to parse header value"
  // (a byte below 0x20 other than TAB, or 0x7F).
  std::expected<void, std::string> append(std::string_view name, std::string_view value);
  void remove(std::string_view name);
  bool contains(std::string_view name) const;
  // The first value of the name.
  std::optional<std::string_view> find(std::string_view name) const;
  const Pairs& entries() const { return entries_; }

private:
  Pairs entries_;
};

struct Request {
  // A token, as `parse_method` gives it; anything else fails the send.
  std::string method = "GET";
  // http or https. Parsed when sent: a URL that does not parse fails the send (`other`).
  std::string url;
  // Appended form-urlencoded after the query that the URL already carries.
  Pairs query;
  // Host, Content-Length, Transfer-Encoding and Connection are written by the client itself;
  // values given for them here are not sent.
  Headers headers;
  std::optional<std::string> body;
  // Covers the whole exchange, from connecting until the body has been read; 0 times out at
  // once. None: the request waits until its task is cancelled.
  std::optional<std::chrono::milliseconds> timeout;
};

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
  // else UTF-8. A body longer than `limit` bytes fails as `body` once the limit is passed.
  async::Task<std::expected<std::string, Failure>>
  read_bytes(std::optional<std::size_t> limit = std::nullopt);
  async::Task<std::expected<std::string, Failure>>
  read_text(std::optional<std::size_t> limit = std::nullopt);
  std::string decode_text(std::string_view body) const;

  // The next piece of the body as it arrives (never empty), or nothing at the end of the body.
  // Trailer fields are skipped. A piece already received is returned even when the idle deadline
  // has passed; otherwise the wait ends with `inactivity` at the idle deadline.
  async::Task<std::expected<std::optional<std::string>, Failure>>
  next_chunk(std::optional<async::Clock::time_point> idle_deadline = std::nullopt);

private:
  friend class Client;
  explicit Response(std::unique_ptr<Exchange> exchange);
  std::unique_ptr<Exchange> exchange_;
};

struct ClientSettings {
  // PEM certificates trusted beside the system store; for tests that run a private CA.
  std::string extra_ca_pem;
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

// multipart/form-data (RFC 7578). The boundary is four random 64-bit numbers, each as 16
// lower-case hex digits, joined by "-"; every form gets a fresh one.
class MultipartForm {
public:
  MultipartForm();

  // "builder error" when the media type does not parse. An empty file name means none.
  std::expected<void, std::string> add_part(std::string_view field, std::string_view filename,
                                            std::string_view media_type, std::string_view content);

  const std::string& boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>"
  std::string content_type() const;
  std::string body() const;

private:
  std::string boundary_;
  std::string parts_;
};

// Whether a TCP connection to the address (an IP literal) stands within the limit; the
// connection is closed at once.
async::Task<bool> probe_tcp(std::string address, std::uint16_t port,
                            std::chrono::milliseconds limit);

} // namespace net
