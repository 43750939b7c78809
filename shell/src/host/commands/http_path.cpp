#include "host/commands/http_path.hpp"

#include <algorithm>
#include <vector>

namespace host {

namespace {

bool is_control(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// A "%" that is not followed by two hex digits stays as written.
std::string percent_decoded(std::string_view segment) {
  std::string decoded;
  for (std::size_t i = 0; i < segment.size(); ++i) {
    if (segment[i] == '%' && i + 2 < segment.size()) {
      const int high = hex_digit(segment[i + 1]);
      const int low = hex_digit(segment[i + 2]);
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

// Servers and URL parsers decode escapes and drop ";" parameters before they resolve dot
// segments or split at "/". A plain "." or ".." is resolved by the guard itself.
bool hides_structure(std::string_view segment) {
  if (segment == "." || segment == "..")
    return false;
  const auto decoded = percent_decoded(segment);
  const auto bare = std::string_view(decoded).substr(0, decoded.find(';'));
  return bare == "." || bare == ".." || decoded.find_first_of("/\\") != std::string::npos ||
         std::ranges::any_of(decoded, is_control);
}

std::vector<std::string_view> segments_of(std::string_view path) {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  for (;;) {
    const auto slash = path.find('/', start);
    segments.push_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos)
      return segments;
    start = slash + 1;
  }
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
  std::vector<std::string_view> stack;
  for (const auto segment : segments_of(path.substr(0, path_end))) {
    if (hides_structure(segment))
      return refused;
    if (segment.empty() || segment == ".")
      continue;
    if (segment == "..") {
      if (stack.empty())
        return refused;
      stack.pop_back();
      continue;
    }
    stack.push_back(segment);
  }

  std::string normalised;
  for (const auto segment : stack) {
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
