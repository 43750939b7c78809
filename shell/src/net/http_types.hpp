#pragma once
// What an HTTP exchange is made of (request, headers, failure, client settings), apart from the
// coroutine client, for code that only builds or reads these.

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Why an exchange failed. A time-out anywhere wins; then a connection that could not be made
// (name resolution, TCP or TLS set-up); then a failure to read the answer body to its end; else
// `other` (an invalid URL or method, a failed send, a connection lost before the answer head).
// `inactivity`: the idle deadline given to `Response::next_chunk` passed first. `too_large`: the
// body is longer than the limit given to `Response::read_bytes`.
enum class FailureKind { timeout, connect, body, other, inactivity, too_large };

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

struct ClientSettings {
  // PEM certificates trusted beside the system store; for tests that run a private CA.
  std::string extra_ca_pem;
};

} // namespace net
