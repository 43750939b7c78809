#include "text/text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace text {

namespace {

// ASCII needs no lookup: its White_Space characters are TAB to CR and the space.
bool is_white_space(UChar32 c) {
  if (c < 0x80)
    return (c >= '\t' && c <= '\r') || c == ' ';
  return u_isUWhiteSpace(c);
}

} // namespace

// ICU's macros count in 32 bits; they see only a window of one character's longest form at each
// end, so that a text of any length is trimmed.
std::string_view trim_white_space(std::string_view utf8) {
  constexpr std::size_t longest_character = 4;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::size_t begin = 0;
  while (begin < utf8.size()) {
    const auto window = static_cast<std::int32_t>(std::min(longest_character, utf8.size() - begin));
    std::int32_t next = 0;
    UChar32 c;
    U8_NEXT(bytes + begin, next, window, c);
    if (c < 0 || !is_white_space(c))
      break;
    begin += static_cast<std::size_t>(next);
  }
  std::size_t end = utf8.size();
  while (end > begin) {
    const auto window = static_cast<std::int32_t>(std::min(longest_character, end - begin));
    std::int32_t previous = window;
    UChar32 c;
    U8_PREV(bytes + end - window, 0, previous, c);
    if (c < 0 || !is_white_space(c))
      break;
    end -= static_cast<std::size_t>(window - previous);
  }
  return utf8.substr(begin, end - begin);
}

} // namespace text
