// Where a server would look for the resource of a request target, for the proxy guard's promise
// that an admitted path never resolves above its prefix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "host/commands/http_path.hpp"
#include "net/url.hpp"

namespace fuzz {

// Servers differ in when they decode escapes: per segment after splitting at "/", or the whole
// path first (so that "%2F" and "\" separate segments too).
enum class ServerDecoding { per_segment, whole_path };

// Written apart from the guard's own decoding, so that a fault there is not repeated here.
inline int hex_value(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

inline std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

inline std::vector<std::string> split_segments(std::string_view path, std::string_view separators) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  for (;;) {
    const auto end = path.find_first_of(separators, start);
    segments.emplace_back(path.substr(start, end - start));
    if (end == std::string_view::npos)
      return segments;
    start = end + 1;
  }
}

// The path part of the target decoded, ";" parameters dropped, dot segments resolved (".." at
// the root stays there), joined with "/".
inline std::string server_resolved(std::string_view target, ServerDecoding decoding) {
  const auto path = target.substr(0, target.find_first_of("?#"));
  std::vector<std::string> segments;
  if (decoding == ServerDecoding::whole_path) {
    segments = split_segments(percent_decode(path), "/\\");
  } else {
    for (const auto& segment : split_segments(path, "/")) {
      segments.push_back(percent_decode(segment));
    }
  }
  std::vector<std::string> stack;
  for (auto segment : segments) {
    segment = segment.substr(0, segment.find(';'));
    if (segment.empty() || segment == ".")
      continue;
    if (segment == "..") {
      if (!stack.empty())
        stack.pop_back();
      continue;
    }
    stack.push_back(segment);
  }
  std::string resolved;
  for (const auto& segment : stack) {
    resolved += "/" + segment;
  }
  return resolved.empty() ? "/" : resolved;
}

// The guard's promise for an admitted path sent to `origin`: each kind of server finds the
// resource below the prefix the guard admitted ("/ai-api/" paths carry the login cookie).
inline void check_resolves_below_prefix(std::string_view origin, std::string_view normalised,
                                        const net::Pairs& query = {}) {
  const auto prefix = host::is_ai_api_path(normalised) ? "/ai-api/" : "/api/";
  FUZZ_CHECK(normalised.starts_with(prefix));
  const auto url = net::parse_url(std::string(origin) + std::string(normalised), query);
  if (!url)
    return; // nothing is sent
  for (const auto decoding : {ServerDecoding::per_segment, ServerDecoding::whole_path}) {
    const auto resolved = server_resolved(url->target, decoding);
    // The prefix itself (e.g. "/api/;x" is "/api") is still no step above it.
    const bool below = (resolved + "/").starts_with(prefix);
    if (!below) {
      std::fprintf(stderr, "admitted %.*s, a server resolves %s\n",
                   static_cast<int>(normalised.size()), normalised.data(), resolved.c_str());
    }
    FUZZ_CHECK(below);
  }
}

} // namespace fuzz
