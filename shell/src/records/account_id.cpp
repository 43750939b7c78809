#include "records/account_id.hpp"

#include <algorithm>

#include "text/text.hpp"

namespace records {

namespace {

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

std::string normalize_id(std::string_view id) {
  std::string lowered = text::to_lower(text::trim_white_space(id));
  // Five ASCII bytes are five characters, so a byte test suffices.
  if (lowered.size() >= 5) {
    const std::string_view tail = std::string_view(lowered).substr(lowered.size() - 5);
    if (tail[0] == '_' && std::all_of(tail.begin() + 1, tail.end(), is_hex)) {
      lowered.resize(lowered.size() - 5);
    }
  }
  return lowered;
}

} // namespace records
