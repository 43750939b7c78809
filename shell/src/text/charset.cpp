/*
 * Turns a body's bytes into UTF-8. decode_text checks for a byte-order mark first and otherwise
 * normalizes the charset label through charset_name. decode_as then copies valid UTF-8 unchanged
 * or hands the bytes to convert. convert streams them through an ICU converter in fixed UTF-16
 * pieces and appends each piece as UTF-8. Each converter is opened per call with a callback that
 * writes U+FFFD for bad input, and a name that fails to open falls back to UTF-8.
 */
#include "text/text.hpp"
#include "text/utf8_character.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

namespace text {

namespace {

// Lets unique_ptr release ICU converters with ucnv_close, so every return path of convert closes
// its converter.
struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Web servers label bodies the way browsers read them; where a browser reads a label as another
// charset than its name says, follow the browser.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> browser_labels{{
    {"ascii", "windows-1252"},
    {"us-ascii", "windows-1252"},
    {"iso-8859-1", "windows-1252"},
    {"iso8859-1", "windows-1252"},
    {"iso_8859-1", "windows-1252"},
    {"latin1", "windows-1252"},
    {"l1", "windows-1252"},
    {"cp819", "windows-1252"},
    {"gb2312", "gbk"},
    {"gb_2312", "gbk"},
    {"gb_2312-80", "gbk"},
    {"chinese", "gbk"},
    {"csgb2312", "gbk"},
    {"x-gbk", "gbk"},
    {"utf-16", "UTF-16LE"},
    {"ucs-2", "UTF-16LE"},
    {"unicode", "UTF-16LE"},
    {"csunicode", "UTF-16LE"},
    {"unicodefeff", "UTF-16LE"},
    {"unicodefffe", "UTF-16BE"},
}};

// Trims HTML blanks, lower-cases ASCII and applies the browser aliases; an empty or all-blank
// label gives "UTF-8". Example: " Latin1\r" trims to "Latin1", lowers to "latin1", and maps to
// "windows-1252"; an unlisted label is returned lower-cased for ICU to resolve.
std::string charset_name(std::string_view label) {
  constexpr std::string_view blanks = " \t\n\f\r";
  const auto first = label.find_first_not_of(blanks);
  if (first == std::string_view::npos)
    return "UTF-8";
  // find_last_not_of cannot be npos here, since find_first_not_of already found a non-blank.
  label = label.substr(first, label.find_last_not_of(blanks) - first + 1);
  const auto lower = ascii_lower(label);
  for (const auto& [from, to] : browser_labels)
    if (lower == from)
      return std::string(to);
  return lower;
}

void replace_with_fffd(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                       UConverterCallbackReason reason, UErrorCode* error) {
  // Reasons past UCNV_IRREGULAR are reset, close and clone notices, which carry no bad bytes to
  // replace.
  if (reason > UCNV_IRREGULAR)
    return;
  static constexpr UChar replacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &replacement, 1, 0, error);
}

Converter open_converter(const std::string& name) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(name.c_str(), &error));
  if (U_FAILURE(error))
    return nullptr;
  // Makes each unassigned, illegal or irregular sequence become one U+FFFD instead of stopping the
  // conversion.
  ucnv_setToUCallBack(converter.get(), replace_with_fffd, nullptr, nullptr, nullptr, &error);
  return U_FAILURE(error) ? nullptr : std::move(converter);
}

// In pieces, so that a body of any length converts (ICU counts in 32 bits).
std::string convert(std::string_view bytes, const std::string& name) {
  auto converter = open_converter(name);
  // A name ICU cannot open makes the bytes read as UTF-8.
  if (!converter)
    converter = open_converter("UTF-8");
  std::string out;
  std::array<UChar, 16 * 1024> units;
  const char* source = bytes.data();
  const char* const source_end = bytes.data() + bytes.size();
  std::size_t held = 0; // a lead surrogate whose trail comes with the next piece
  for (;;) {
    UChar* target = units.data() + held;
    UErrorCode error = U_ZERO_ERROR;
    // All remaining input is offered with flush set, so a sequence cut off at the very end becomes
    // U+FFFD; ICU stops when the buffer fills and reports U_BUFFER_OVERFLOW_ERROR, which drives
    // the loop.
    ucnv_toUnicode(converter.get(), &target, units.data() + units.size(), &source, source_end,
                   nullptr, true, &error);
    const auto count = static_cast<std::size_t>(target - units.data());
    const bool more = error == U_BUFFER_OVERFLOW_ERROR;
    // A lead surrogate in the last slot of a full buffer is held back, since converting it without
    // its trail would yield U+FFFD; it moves to units[0] and the next piece is written after it.
    held = more && count > 0 && U16_IS_LEAD(units[count - 1]) ? 1 : 0;
    icu::UnicodeString(units.data(), static_cast<std::int32_t>(count - held)).toUTF8String(out);
    if (!more)
      return out;
    if (held)
      units[0] = units[count - 1];
  }
}

bool names_utf8(const std::string& name) {
  const auto lower = ascii_lower(name);
  return lower == "utf-8" || lower == "utf8";
}

// An ASCII byte advances by one without a lookup; any byte that starts no well-formed character
// fails the whole text, and empty text counts as UTF-8.
bool is_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const auto length =
        static_cast<unsigned char>(bytes.front()) < 0x80 ? 1 : utf8_character_length(bytes);
    if (length == 0)
      return false;
    bytes.remove_prefix(length);
  }
  return true;
}

// Most bodies are UTF-8 already: a valid one needs no trip through UTF-16.
std::string decode_as(std::string_view bytes, const std::string& name) {
  // Both checks are needed: a UTF-8 label on invalid bytes still goes through convert so that bad
  // sequences become U+FFFD.
  if (names_utf8(name) && is_utf8(bytes))
    return std::string(bytes);
  return convert(bytes, name);
}

} // namespace

std::string decode_text(std::string_view bytes, std::string_view charset_label) {
  constexpr std::array<std::pair<std::string_view, const char*>, 3> byte_order_marks{{
      {"\xEF\xBB\xBF", "UTF-8"},
      {"\xFF\xFE", "UTF-16LE"},
      {"\xFE\xFF", "UTF-16BE"},
  }};
  // A mark overrides any label and is cut off before decoding, so a UTF-8 mark on valid UTF-8
  // returns the rest unchanged.
  for (const auto& [mark, name] : byte_order_marks)
    if (bytes.starts_with(mark))
      return decode_as(bytes.substr(mark.size()), name);
  return decode_as(bytes, charset_name(charset_label));
}

} // namespace text
