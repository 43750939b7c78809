/*
 * Parses absolute http and https URLs into what a client sends, and writes form-urlencoded text.
 * parse_url splits off the scheme, then the authority (a bracketed IPv6 literal or a plain host
 * name, then an optional port), then the path and query. It drops the fragment, percent-encodes
 * the bytes a request target cannot carry, and appends extra query pairs through form_urlencode.
 * Url::authority rebuilds the Host value from the parsed host and port.
 */
#include "net/url.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace net {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
  constexpr std::string_view hex = "0123456789ABCDEF";
  out.push_back('%');
  out.push_back(hex[byte >> 4]);
  // Hex digits are upper case: a space gives %20 and byte 0xE9 gives %E9.
  out.push_back(hex[byte & 0xF]);
}

bool is_alnum(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

void append_form_component(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // "x y&z" gives "x+y%26z".
    if (is_alnum(byte) || byte == '*' || byte == '-' || byte == '.' || byte == '_')
      out.push_back(c);
    else if (byte == ' ')
      out.push_back('+');
    else
      append_escaped(out, byte);
  }
}

// RFC 3986 pchar plus "/" and "?", and "%" so that existing escapes pass unchanged.
void append_target_part(std::string& out, std::string_view text) {
  constexpr std::string_view kept = "-._~!$&'()*+,;=:@/?%";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_alnum(byte) || kept.find(c) != std::string_view::npos)
      out.push_back(c);
    else
      append_escaped(out, byte);
  }
}

bool is_host(std::string_view host) {
  return !host.empty() && std::ranges::all_of(host, [](char c) {
    return is_alnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
  });
}

bool is_ipv6_literal(std::string_view host) {
  // A colon is required, so a bracketed plain name such as [example] is refused while fe80::1
  // passes.
  return host.find(':') != std::string_view::npos && std::ranges::all_of(host, [](char c) {
           return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
         });
}

} // namespace

std::string form_urlencode(const Pairs& pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    if (!out.empty())
      out.push_back('&');
    append_form_component(out, name);
    out.push_back('=');
    append_form_component(out, value);
  }
  return out;
}

std::string Url::authority() const {
  // Only an IPv6 literal can hold a colon here, so it gets its brackets back: ::1 on port 8080
  // over http gives "[::1]:8080".
  const auto name = host.find(':') == std::string::npos ? host : "[" + host + "]";
  const std::uint16_t default_port = tls ? 443 : 80;
  return port == default_port ? name : name + ":" + std::to_string(port);
}

std::optional<Url> parse_url(std::string_view text, const Pairs& extra_query) {
  const auto scheme_end = text.find("://");
  if (scheme_end == std::string_view::npos)
    return std::nullopt;
  const auto scheme = text::ascii_lower(text.substr(0, scheme_end));
  if (scheme != "http" && scheme != "https")
    return std::nullopt;
  Url url;
  url.tls = scheme == "https";
  url.port = url.tls ? 443 : 80;

  auto rest = text.substr(scheme_end + 3);
  // The authority ends at the first '/', '?' or '#', or at the end of the text.
  const auto authority_end = std::min(rest.find_first_of("/?#"), rest.size());
  auto authority = rest.substr(0, authority_end);
  rest = rest.substr(authority_end);
  // User info is refused outright rather than stripped.
  if (authority.find('@') != std::string_view::npos)
    return std::nullopt;

  std::string_view host = authority;
  std::string_view port;
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    // For "[::1]:8080": close is 4, host is "::1" and after is ":8080".
    host = authority.substr(1, close - 1);
    const auto after = authority.substr(close + 1);
    if (!after.empty() && !after.starts_with(':'))
      return std::nullopt;
    port = after.empty() ? after : after.substr(1);
    if (!is_ipv6_literal(host))
      return std::nullopt;
  } else {
    const auto colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (!is_host(host))
      return std::nullopt;
  }
  if (!port.empty()) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The whole port must be digits that fit 16 bits: "80x", "-1" and "70000" all fail.
    if (error != std::errc() || end != port.data() + port.size() || value > 65535)
      return std::nullopt;
    url.port = static_cast<std::uint16_t>(value);
  }
  url.host = text::ascii_lower(host);

  // The fragment is cut before the query is looked for, so a '?' inside the fragment starts no
  // query.
  rest = rest.substr(0, std::min(rest.find('#'), rest.size()));
  const auto query_start = rest.find('?');
  const auto path = rest.substr(0, std::min(query_start, rest.size()));
  if (path.empty())
    url.target = "/";
  append_target_part(url.target, path);

  std::string query;
  if (query_start != std::string_view::npos)
    append_target_part(query, rest.substr(query_start + 1));
  const auto extra = form_urlencode(extra_query);
  if (!extra.empty())
    query += (query.empty() ? "" : "&") + extra;
  if (query_start != std::string_view::npos || !extra.empty())
    url.target += "?" + query;
  return url;
}

} // namespace net
