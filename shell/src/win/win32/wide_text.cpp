/*
 * Converts text between UTF-8 and wide text with the system's two-call pattern. The first call,
 * given no buffer, measures the output length; the second fills a buffer of exactly that size.
 * Empty input returns empty without calling the system.
 */
#include "win/win32/wide_text.hpp"

#include <windows.h>

namespace win::win32 {

std::wstring wide_from_utf8(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  // A failed measurement (0 or less) yields an empty string, and the second call is skipped.
  std::wstring wide(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), units);
  }
  return wide;
}

std::string utf8_from_wide(std::wstring_view text) {
  if (text.empty()) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  // The measured byte count has no terminator, so the string needs no trimming.
  std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text.data(), length, utf8.data(), bytes, nullptr, nullptr);
  }
  return utf8;
}

} // namespace win::win32
