#pragma once

#include <cstddef>
#include <string_view>

namespace text {

// The length of the well-formed UTF-8 character that `text` starts with (no overlong form, no
// surrogate, nothing beyond U+10FFFF); 0 when it starts with none.
std::size_t utf8_character_length(std::string_view text);

} // namespace text
