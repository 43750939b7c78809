#pragma once
// http and https URLs as the client sends them.

#include "net/http_types.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace net {

struct Url {
  bool tls = false;
  // Lower-case; an IPv6 literal without its brackets.
  std::string host;
  std::uint16_t port = 0;
  // Path and query, with every byte that a request target cannot carry percent-encoded; the
  // fragment is dropped. Dot segments and existing escapes are left as they are.
  std::string target;

  // The Host header value: the port only when it is not the scheme's default.
  std::string authority() const;
};

// Nothing when the text is not an absolute http(s) URL with a host and without user info.
std::optional<Url> parse_url(std::string_view text, const Pairs& extra_query);

} // namespace net
