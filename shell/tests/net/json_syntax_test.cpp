/*
 * Checks text::is_json, which decides whether a whole string is exactly one JSON document. It is
 * first checked against a table of hand-picked texts with their expected verdicts. It is then
 * checked against text::read_json on thousands of random corruptions of the same texts. The table
 * covers literals, separators, trailing text, number syntax and range, string escapes and
 * surrogate pairs, UTF-8 well-formedness, and a nesting limit.
 */
#include "text/json_syntax.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <random>
#include <string>
#include <vector>

#include "text/json_reader.hpp"

namespace {

std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += piece;
  return out;
}

// Depth d gives d opening brackets and then d closing ones; for example, nested(3) is "[[[]]]".
std::string nested(int depth) {
  return repeated("[", depth) + repeated("]", depth);
}

struct Case {
  std::string text;
  bool json;
};

const std::vector<Case>& cases() {
  // Built once and shared by both checks. The table requires numbers to stay within double range,
  // so 1e400 and a 309-digit integer fail while 1e-400 passes. Nesting is capped at 512 levels,
  // with an enclosing object counting as one level. Brackets inside a string do not count.
  static const std::vector<Case> all = {
      {"", false},
      {" \t\r\n", false},
      {"null", true},
      {" true ", true},
      {"false", true},
      {"nul", false},
      {"truex", false},
      {"True", false},
      {R"({"a": [1, 2, {"b": null}], "a": "dup"})", true},
      {"{}", true},
      {"[ ]", true},
      {"[1,]", false},
      {"{\"a\":1,}", false},
      {"{\"a\" 1}", false},
      {"{1: 2}", false},
      {"[1 2]", false},
      {"[1] [2]", false},
      {"{\"a\": 1} x", false},
      {"[", false},
      {"]", false},
      {"[}", false},
      {"\xEF\xBB\xBF{}", false},
      {"\u3000{}", false},
      {"[1] // note", false},
      {"/* note */ 1", false},
      // The parser ends the text at a NUL byte; text handed on as it came must be JSON to its end.
      {std::string("{}\0 x", 5), false},
      // Numbers
      {"0", true},
      {"-0", true},
      {"-", false},
      {"01", false},
      {"-01", false},
      {"+1", false},
      {".5", false},
      {"1.", false},
      {"1.5e", false},
      {"1e+", false},
      {"2.50", true},
      {"1E-2", true},
      {"1e+2", true},
      {"18446744073709551616", true},
      {"1e400", false},
      {"-1e400", false},
      {"1e-400", true},
      {"0e99999999999999999999", true},
      {"0.0000001e-99999999999", true},
      {"1.7976931348623157e308", true},
      {"1.8e308", false},
      {"0.0018e311", false},
      {repeated("9", 308), true},
      {repeated("9", 309), false},
      {"0x10", false},
      {"NaN", false},
      {"Infinity", false},
      // Strings
      {R"("a\"b\\c\/d\b\f\n\r\t")", true},
      {R"("\x")", false},
      {R"("\u00e9\u00E9")", true},
      {R"("\u00g9")", false},
      {R"("\u12")", false},
      {R"("\ud83d\ude00")", true},
      {R"("\ud83d")", false},
      {R"("\ud83dx")", false},
      {R"("\ud83d\u0041")", false},
      {R"("\ude00")", false},
      {"\"tab\there\"", false},
      {std::string("\"nul\0\"", 6), false},
      {"\"\x7F\"", true},
      {"\"unterminated", false},
      {"\"\\", false},
      // UTF-8 in strings
      {"\"中文 é 😀\"", true},
      {"\"\xC3\"", false},
      {"\"\xC0\xAF\"", false},
      {"\"\xE0\x80\xAF\"", false},
      {"\"\xED\xA0\x80\"", false},
      {"\"\xED\x9F\xBF\"", true},
      {"\"\xF0\x8F\xBF\xBF\"", false},
      {"\"\xF4\x8F\xBF\xBF\"", true},
      {"\"\xF4\x90\x80\x80\"", false},
      {"\"\xF5\x80\x80\x80\"", false},
      {"\"\x80\"", false},
      {"\"\xE4\xB8\"", false},
      {"中", false},
      // Nesting
      {nested(512), true},
      {nested(513), false},
      {"{\"a\":" + nested(511) + "}", true},
      {"{\"a\":" + nested(512) + "}", false},
      {"[\"" + repeated("[", 600) + "\"]", true},
  };
  return all;
}

TEST(IsJson, AcceptsOneDocumentAndNothingElse) {
  // Only the first 80 bytes of a failing text are printed, keeping the long cases readable.
  for (const auto& c : cases())
    EXPECT_EQ(text::is_json(c.text), c.json) << c.text.substr(0, 80);
}

// The same verdict as the value reader (which skips a leading byte-order mark) on the cases above
// and on many random corruptions of them: truncated, with a byte replaced by one that matters to
// the grammar or to UTF-8, or with one inserted.
TEST(IsJson, AgreesWithTheValueReaderOnCorruptedDocuments) {
  // Bytes that matter to the grammar or to UTF-8 validity. The second part is built with an
  // explicit length of 13, so its leading NUL is kept.
  const std::string telling =
      std::string("\"\\u/[]{},:eE+-.019 \t\nDdtfnAa") +
      std::string("\x00\x1F\x7F\x80\xBF\xC0\xC2\xE0\xED\xF0\xF4\xF5\xFF", 13);
  std::mt19937 random(20261214);
  // Returns a uniform index in [0, size - 1]. Every call passes a size of at least 1.
  const auto pick = [&](std::size_t size) {
    return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
  };
  int compared = 0;
  for (const auto& c : cases()) {
    // Skips the long numbers and the deep nesting cases.
    if (c.text.size() > 200)
      continue;
    for (int round = 0; round < 300; ++round) {
      std::string text = c.text;
      const int edits = 1 + static_cast<int>(pick(3));
      for (int edit = 0; edit < edits; ++edit) {
        // at may equal text.size(). A cut there changes nothing, and an insert there appends.
        const auto at = pick(text.size() + 1);
        switch (pick(3)) {
        case 0:
          text.resize(at);
          break;
        case 1:
          // At the end position there is nothing to replace, so this edit may leave the text
          // unchanged.
          if (at < text.size())
            text[at] = telling[pick(telling.size())];
          break;
        default:
          text.insert(text.begin() + static_cast<std::ptrdiff_t>(at),
                      telling[pick(telling.size())]);
        }
      }
      // The reader skips a leading byte-order mark but is_json rejects one, so such texts count as
      // not JSON on the reader's side too.
      const bool read = text::read_json(text).has_value() && !text.starts_with("\xEF\xBB\xBF");
      EXPECT_EQ(text::is_json(text), read) << testing::PrintToString(text);
      ++compared;
    }
  }
  // Guards against the size filter leaving too few comparisons to mean anything.
  EXPECT_GT(compared, 10000);
}

} // namespace
