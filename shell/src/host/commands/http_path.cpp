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

} // namespace

std::expected<std::string, std::string> check_proxy_path(std::string_view path) {
  const auto refused = std::unexpected(std::string("bad_path"));
  if (path.empty() || path.front() != '/')
    return refused;
  if (path.find_first_of("\\@:") != std::string_view::npos ||
      path.find("//") != std::string_view::npos || std::ranges::any_of(path, is_control))
    return refused;

  // Query and fragment are no part of the path a server resolves: the decision is on the path
  // alone, and they follow the normalised path as written.
  const auto path_end = std::min(path.find_first_of("?#"), path.size());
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
