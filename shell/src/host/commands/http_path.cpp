#include "host/commands/http_path.hpp"

#include <algorithm>

#include "text/hex_digit.hpp"

namespace host {

namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// A "%" that is not followed by two hex digits stays as written.
std::string percent_decoded(std::string_view segment) {
  std::string decoded;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int high = text::hex_digit_value(segment[i + 1]);
      const int low = text::hex_digit_value(segment[i + 2]);
      if (high >= 0 && low >= 0) {
        decoded.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    decoded.push_back(segment[i]);
  }
  return decoded;
}

// ";" parameters are dropped before dot segments are resolved.
bool names_dot_segment(std::string_view segment) {
  const auto bare = segment.substr(0, segment.find(';'));
  return bare == "." || bare == "..";
}

// Servers and URL parsers decode escapes and drop ";" parameters before they resolve dot
// segments or split at "/". A plain "." or ".." is resolved by the guard itself. Without an
// escape a segment holds no slash, backslash or control character: the path as a whole was
// refused for those.
bool hides_structure(std::string_view segment) {
  if (segment == "." || segment == "..")
    return false;
  if (!segment.contains('%'))
    return names_dot_segment(segment);
  const auto decoded = percent_decoded(segment);
  return names_dot_segment(decoded) || decoded.find_first_of("/\\") != std::string::npos ||
         std::ranges::any_of(decoded, is_control);
}

// Anywhere in the path, query and fragment included.
bool has_refused_character(std::string_view path) {
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    if (c == '\\' || c == '@' || c == ':' || is_control(c) ||
        (c == '/' && i > 0 && path[i - 1] == '/'))
      return true;
  }
  return false;
}

// Letters, digits, "-", "_", "~" and single slashes, ending in none: nothing to decode, drop or
// resolve, so the path is its own normal form.
bool is_plain(std::string_view path) {
  char previous = 0;
  for (const char c : path) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_' || c == '~';
    if (!word && (c != '/' || previous == '/'))
      return false;
    previous = c;
  }
  return previous != '/';
}

} // namespace

std::expected<std::string, std::string> check_proxy_path(std::string_view path) {
  const auto refused = std::unexpected(std::string("bad_path"));
  if (path.empty() || path.front() != '/')
    return refused;
  if (has_refused_character(path))
    return refused;

  // Query and fragment are no part of the path a server resolves: the decision is on the path
  // alone, and they follow the normalised path as written.
  const auto path_end = std::min(path.find_first_of("?#"), path.size());
  if (const auto plain = path.substr(0, path_end); is_plain(plain)) {
    if (!plain.starts_with("/api/") && !is_ai_api_path(plain))
      return refused;
    return std::string(path);
  }
  const auto tail = path.substr(path_end);
  std::string normalised;
  for (std::size_t start = 1; start <= path_end;) {
    const auto slash = std::min(path.find('/', start), path_end);
    const auto segment = path.substr(start, slash - start);
    start = slash + 1;
    if (hides_structure(segment))
      return refused;
    if (segment.empty() || segment == ".")
      continue;
    if (segment == "..") {
      if (normalised.empty())
        return refused;
      normalised.erase(normalised.rfind('/'));
      continue;
    }
    normalised += '/';
    normalised += segment;
  }
  if (normalised.empty())
    normalised = "/";
  if (!normalised.starts_with("/api/") && !is_ai_api_path(normalised))
    return refused;
  return normalised + std::string(tail);
}

bool is_ai_api_path(std::string_view normalised_path) {
  return normalised_path.starts_with("/ai-api/");
}

} // namespace host
