#include "text/json_reader.hpp"

#include <nlohmann/json.hpp>

namespace text {

namespace {

// Counted on the text before parsing, so that no deep value is ever built. Brackets inside
// strings do not count; for text that is not JSON the count may be anything, and the parser
// refuses it anyway.
bool nests_within_limit(std::string_view text) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > json_depth_limit) {
        return false;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

} // namespace

std::optional<nlohmann::json> read_json(std::string_view text) {
  // The parser takes a NUL for the end of the text and would pass over whatever follows it; JSON
  // text never holds one.
  if (text.find('\0') != std::string_view::npos || !nests_within_limit(text)) {
    return std::nullopt;
  }
  auto document = nlohmann::json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    return std::nullopt;
  }
  return document;
}

} // namespace text
