#include "text/text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>

namespace text {

namespace {

// ICU counts in 32 bits, so a text is mapped in pieces of at most this many bytes.
constexpr std::int32_t piece_bytes = 1 << 20;

// A character that ends every mapping context: the Greek final sigma looks across cased and
// case-ignorable characters only.
bool ends_case_context(UChar32 c) {
  return c >= 0 && !u_hasBinaryProperty(c, UCHAR_CASED) &&
         !u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE);
}

// The length of the first piece: up to the last character within the limit that ends every
// context, else (a run of letters longer than a piece) up to the last whole character.
std::size_t first_piece(std::string_view utf8) {
  if (utf8.size() <= static_cast<std::size_t>(piece_bytes)) {
    return utf8.size();
  }
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  std::int32_t whole = piece_bytes;
  U8_SET_CP_START(bytes, 0, whole);
  for (std::int32_t end = whole; end > 0;) {
    std::int32_t start = end;
    UChar32 c;
    U8_PREV(bytes, 0, start, c);
    if (ends_case_context(c)) {
      return static_cast<std::size_t>(end);
    }
    end = start;
  }
  return static_cast<std::size_t>(whole);
}

char ascii_upper_letter(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char ascii_lower_letter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_ascii(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Methods, header names and most keys are ASCII, which maps alike in every locale.
template <class Mapping>
std::string map_case(std::string_view utf8, Mapping mapping, char (*ascii)(char)) {
  if (is_ascii(utf8)) {
    std::string out(utf8);
    std::ranges::transform(out, out.begin(), ascii);
    return out;
  }
  std::string out;
  while (!utf8.empty()) {
    const auto piece = utf8.substr(0, first_piece(utf8));
    auto unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(piece.data(), static_cast<std::int32_t>(piece.size())));
    mapping(unicode).toUTF8String(out);
    utf8.remove_prefix(piece.size());
  }
  return out;
}

} // namespace

std::string to_upper(std::string_view utf8) {
  return map_case(
      utf8,
      [](icu::UnicodeString& unicode) -> icu::UnicodeString& {
        return unicode.toUpper(icu::Locale::getRoot());
      },
      ascii_upper_letter);
}

std::string to_lower(std::string_view utf8) {
  return map_case(
      utf8,
      [](icu::UnicodeString& unicode) -> icu::UnicodeString& {
        return unicode.toLower(icu::Locale::getRoot());
      },
      ascii_lower_letter);
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower_letter);
  return out;
}

} // namespace text
