#include "win/utf16.hpp"

#include <unicode/unistr.h>

namespace win {

std::string utf8_from_utf16(std::u16string_view units) {
  // ICU writes an unpaired surrogate as U+FFFD.
  std::string utf8;
  icu::UnicodeString(units.data(), static_cast<int32_t>(units.size())).toUTF8String(utf8);
  return utf8;
}

} // namespace win
