// UTF-16 text, as window titles come, in the shell's UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace win {

// Each unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view units);

} // namespace win
