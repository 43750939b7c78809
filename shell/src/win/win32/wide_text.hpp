// Text between the shell's UTF-8 and the system's UTF-16, through the system's own conversion.
#pragma once

#include <string>
#include <string_view>

namespace win::win32 {

// Each ill-formed sequence becomes U+FFFD.
std::wstring wide_from_utf8(std::string_view text);
// Each unpaired surrogate becomes U+FFFD.
std::string utf8_from_wide(std::wstring_view text);

} // namespace win::win32
