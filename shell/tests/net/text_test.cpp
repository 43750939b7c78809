/*
 * Table-driven tests of the text library: trimming Unicode white space, decoding bytes to UTF-8 by
 * byte order mark first, then charset label, then UTF-8, full case mapping, and strict base64
 * decoding. Two tests build long inputs so that conversions done in pieces must join characters
 * split between pieces.
 */
#include "text/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// Only the ends are trimmed; inner white space stays, and ill-formed bytes at an end are kept
// rather than replaced.
TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string input;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {"\r\n", ""},
      {"  a b \t", "a b"},
      {"\v\fa\x1C\x1F", "a\x1C\x1F"}, // information separators are not White_Space
      {"\u3000x\u00A0", "x"},
      {"\u0085\u2028x\u2029\u202F", "x"},
      {"\u200Bx ", "\u200Bx"}, // zero width space is not White_Space
      {"\uFEFFx", "\uFEFFx"},
      {"\xFF ", "\xFF"}, // ill-formed bytes are kept
      {" \xE3\x80", "\xE3\x80"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::trim_white_space(c.input), c.trimmed) << c.input;
}

// A byte order mark overrides any label; labels are matched ignoring case and surrounding spaces;
// an unknown label falls back to UTF-8; each ill-formed piece becomes one replacement sequence, so
// the three-byte surrogate gives three and the two-byte overlong form gives two.
TEST(DecodeText, ByteOrderMarkThenCharsetThenUtf8) {
  const struct {
    std::string bytes;
    std::string label;
    std::string text;
  } cases[] = {
      {"", "", ""},
      {"h\xC3\xA9llo", "", "h\xC3\xA9llo"},
      {"\xEF\xBB\xBF{}", "", "{}"},
      {"\xEF\xBB\xBF\xE4\xB8\xAD", "gbk", "\xE4\xB8\xAD"}, // the mark wins over the label
      {std::string("\xFF\xFEh\0i\0", 6), "", "hi"},
      {std::string("\xFE\xFF\0h\0i", 6), "gbk", "hi"},
      {"\xD6\xD0\xCE\xC4", "gbk", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"\xD6\xD0\xCE\xC4", " GB2312 ", "\xE4\xB8\xAD\xE6\x96\x87"},
      {"\xD6\xD0\x81\x30\x81\x30", "GB18030", "\xE4\xB8\xAD\xC2\x80"},
      {std::string("h\0i\0", 4), "utf-16le", "hi"},
      {"\x80", "iso-8859-1", "\xE2\x82\xAC"}, // read as windows-1252, as browsers do
      {"x\xC3\xA9", "x-no-such-charset", "x\xC3\xA9"},
      {"a\xFF"
       "b",
       "",
       "a\xEF\xBF\xBD"
       "b"},
      {"a\xE4\xB8", "utf-8", "a\xEF\xBF\xBD"},
      // Shapes that look like UTF-8 but are not: a surrogate, an overlong form.
      {"\xED\xA0\x80", "UTF8", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", "", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xD6", "gbk", "\xEF\xBF\xBD"},
      {std::string("\0\xD8", 2), "utf-16le", "\xEF\xBF\xBD"}, // a lone surrogate
  };
  for (const auto& c : cases)
    EXPECT_EQ(text::decode_text(c.bytes, c.label), c.text) << c.label << " " << c.bytes;
}

// Long bodies convert in pieces; a character split between two pieces must come out whole.
TEST(DecodeText, LongTextsComeOutWholeWhateverTheirLength) {
  // Starts with one single-byte character so that piece boundaries fall at shifting offsets inside
  // the multi-byte characters.
  std::string utf8 = "b";
  std::string utf16le("b\0", 2);
  // 10000 rounds add 4 bytes of "a" plus a three-byte character and 20000 add a four-byte one, so
  // the UTF-8 text is 120001 bytes long.
  for (int i = 0; i < 30000; ++i) {
    if (i % 3 == 0) {
      utf8 += "a\xE4\xB8\xAD";
      utf16le += std::string("a\0\x2D\x4E", 4);
    } else {
      utf8 += "\xF0\x9F\x98\x80";
      // These four bytes are a UTF-16 surrogate pair, so a piece boundary between its halves must
      // be handled too.
      utf16le += std::string("\x3D\xD8\x00\xDE", 4);
    }
  }
  EXPECT_EQ(text::decode_text(utf8), utf8);
  EXPECT_EQ(text::decode_text(utf16le, "utf-16le"), utf8);
  const auto padded = " \u3000" + utf8 + "\u3000 ";
  EXPECT_EQ(text::trim_white_space(padded), utf8);
}

// Case mapping is full, not one to one: in the second row one letter upper-cases to two and
// lower-casing leaves it as it was.
TEST(LetterCase, FullMappingsWithTheirContext) {
  const struct {
    std::string input;
    std::string upper;
    std::string lower;
  } cases[] = {
      {"Get", "GET", "get"},
      {"stra\u00DFe", "STRASSE", "stra\u00DFe"},
      {"\u039F\u0394\u039F\u03A3 \u03A3", "\u039F\u0394\u039F\u03A3 \u03A3",
       "\u03BF\u03B4\u03BF\u03C2 \u03C3"}, // final sigma only after a letter
      {"a\xFF", "A\uFFFD", "a\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text::to_upper(c.input), c.upper) << c.input;
    EXPECT_EQ(text::to_lower(c.input), c.lower) << c.input;
  }
}

// Texts of any length map in pieces: no character is split between two pieces, and the Greek
// final sigma keeps its context where words are separated.
TEST(LetterCase, LongTextsMapWholeWhateverTheirLength) {
  std::string letters = "a";
  std::string upper_letters = "A";
  std::string words;
  std::string lower_words;
  // 1.5 million two-byte letters make about 3 MB, far more than one piece; the leading "a" puts
  // piece ends at odd byte offsets, in the middle of a letter.
  for (int i = 0; i < 1500000; ++i) {
    letters += "\u00E9";
    upper_letters += "\u00C9";
  }
  for (int i = 0; i < 400000; ++i) {
    // The expected text shows a sigma that ends a run of Greek letters taking the final form and
    // one at the start of a word not, wherever the pieces split.
    words += i % 2 ? "\u039F\u0394\u039F\u03A3 " : "\u03A3\u039F\u03A3\u4E2D";
    lower_words += i % 2 ? "\u03BF\u03B4\u03BF\u03C2 " : "\u03C3\u03BF\u03C2\u4E2D";
  }
  EXPECT_EQ(text::to_upper(letters), upper_letters);
  EXPECT_EQ(text::to_lower(upper_letters), letters);
  EXPECT_EQ(text::to_lower(words), lower_words);
}

// Decoding is strict: padding is required, a last symbol whose unused bits are set is refused, and
// the URL-safe alphabet is refused. Failures give the byte value and its offset, for example 61
// for "=" at offset 3; an "=" that is not valid padding is reported as a symbol even when the
// length is also wrong.
TEST(DecodeBase64, StrictStandardAlphabetWithCanonicalPadding) {
  // Shows that the reported offset counts from the start of the whole input, here 40.
  const std::string long_prefix(40, 'A');
  const struct {
    std::string input;
    std::string result; // the decoded bytes, or the failure text
    bool ok;
  } cases[] = {
      {"", "", true},
      {"aGk=", "hi", true},
      {"aGVsbG8=", "hello", true},
      {"aGVsbG8h", "hello!", true},
      {"Zm9vYg==", "foob", true},
      {"+/+/", "\xFB\xFF\xBF", true},
      {"aGk", "Invalid padding", false},
      {"Zm9vYg", "Invalid padding", false},
      {"aGl=", "Invalid last symbol 108, offset 2.", false},
      {"aG==", "Invalid last symbol 71, offset 1.", false},
      {"aGk=\n", "Invalid symbol 10, offset 4.", false},
      {"aG k", "Invalid symbol 32, offset 2.", false},
      {"a", "Invalid input length: 1", false},
      {"aGkxa", "Invalid input length: 5", false},
      {"aGk=aGk=", "Invalid symbol 61, offset 3.", false},
      {"aGk==", "Invalid symbol 61, offset 3.", false},
      {"a===", "Invalid symbol 61, offset 1.", false},
      {"ab=c", "Invalid symbol 61, offset 2.", false},
      {"-_==", "Invalid symbol 45, offset 0.", false},
      {long_prefix + "*AAAAAA=", "Invalid symbol 42, offset 40.", false},
  };
  for (const auto& c : cases) {
    const auto decoded = text::decode_base64(c.input);
    ASSERT_EQ(decoded.has_value(), c.ok) << c.input;
    EXPECT_EQ(c.ok ? *decoded : decoded.error(), c.result) << c.input;
  }
}

} // namespace
