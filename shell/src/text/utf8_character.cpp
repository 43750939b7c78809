#include "text/utf8_character.hpp"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace text {

// In a window of one character's longest form, since ICU's macros count in 32 bits.
std::size_t utf8_character_length(std::string_view text) {
  constexpr std::size_t longest_character = 4;
  const auto window = static_cast<std::int32_t>(std::min(longest_character, text.size()));
  std::int32_t next = 0;
  UChar32 c = -1;
  if (window > 0)
    U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), next, window, c);
  return c < 0 ? 0 : static_cast<std::size_t>(next);
}

} // namespace text
