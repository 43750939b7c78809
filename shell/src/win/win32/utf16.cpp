#include "win/utf16.hpp"

#include "win/win32/wide_text.hpp"

namespace win {

// wchar_t is one UTF-16 unit here.
std::string utf8_from_utf16(std::u16string_view units) {
  return win32::utf8_from_wide(
      std::wstring_view(reinterpret_cast<const wchar_t*>(units.data()), units.size()));
}

} // namespace win
