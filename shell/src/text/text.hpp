#pragma once
// Unicode helpers on UTF-8 text, charset decoding and Base64.

#include <expected>
#include <string>
#include <string_view>

namespace text {

// Removes leading and trailing characters with the Unicode White_Space property (ASCII blanks,
// CR, LF, U+0085, U+00A0, U+3000, ...). Ill-formed bytes are not white space.
std::string_view trim_white_space(std::string_view utf8);

// Full Unicode upper-casing (root locale); ill-formed bytes become U+FFFD.
std::string to_upper(std::string_view utf8);

// Full Unicode lower-casing (root locale); ill-formed bytes become U+FFFD.
std::string to_lower(std::string_view utf8);

// Lower-cases ASCII letters only; other bytes stay as they are.
std::string ascii_lower(std::string_view text);

// Decodes bytes to UTF-8: a byte-order mark (UTF-8, UTF-16LE, UTF-16BE) selects its encoding and
// is dropped; else the charset label is used; else, or when the label is unknown, UTF-8.
// Ill-formed sequences become U+FFFD.
std::string decode_text(std::string_view bytes, std::string_view charset_label = {});

// Strict standard-alphabet Base64 with canonical padding. Failure texts: "Invalid symbol <byte>,
// offset <n>.", "Invalid last symbol <byte>, offset <n>.", "Invalid padding",
// "Invalid input length: <n>".
std::expected<std::string, std::string> decode_base64(std::string_view encoded);

} // namespace text
