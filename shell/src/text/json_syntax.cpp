#include "text/json_syntax.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "text/hex_digit.hpp"
#include "text/json_reader.hpp"
#include "text/utf8_character.hpp"

namespace text {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The power of ten of a number's first significant digit (0 for zero); a written exponent is
// capped, so that the sum cannot overflow. Only its sign is asked for: whether a value out of a
// double's range is too large or too small.
std::int64_t decimal_exponent(std::string_view number) {
  constexpr std::int64_t far = 1'000'000'000;
  std::int64_t exponent = 0;
  if (const auto mark = number.find_first_of("eE"); mark != std::string_view::npos) {
    const auto written = number.substr(mark + 1);
    const bool negative = written.starts_with('-');
    for (const char c : written) {
      if (is_digit(c) && exponent < far)
        exponent = exponent * 10 + (c - '0');
    }
    exponent = negative ? -exponent : exponent;
    number = number.substr(0, mark);
  }
  if (number.starts_with('-'))
    number.remove_prefix(1);
  const auto point = number.find('.');
  const auto whole = number.substr(0, point);
  if (const auto first = whole.find_first_not_of('0'); first != std::string_view::npos)
    return exponent + static_cast<std::int64_t>(whole.size() - first) - 1;
  const auto fraction =
      point == std::string_view::npos ? std::string_view{} : number.substr(point + 1);
  const auto first = fraction.find_first_not_of('0');
  if (first == std::string_view::npos)
    return 0;
  return exponent - static_cast<std::int64_t>(first) - 1;
}

// Whether a number is not too large for a double, as a reader takes it: one too small reads as
// zero or a subnormal.
bool within_double_range(std::string_view number) {
  double value = 0;
  const auto read = std::from_chars(number.data(), number.data() + number.size(), value);
  return read.ec != std::errc::result_out_of_range || decimal_exponent(number) < 0;
}

// Moves through one document left to right; each `take_` call moves past what it accepts and
// says whether it found it.
class Cursor {
public:
  explicit Cursor(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

  bool at_end() const { return at_ == end_; }

  bool next_is(char c) const { return at_ != end_ && *at_ == c; }

  bool take(char c) {
    if (!next_is(c))
      return false;
    ++at_;
    return true;
  }

  void skip_space() {
    while (at_ != end_ && is_json_space(*at_))
      ++at_;
  }

  bool take_scalar() {
    if (at_ == end_)
      return false;
    switch (*at_) {
    case '"':
      return take_string();
    case 't':
      return take_word("true");
    case 'f':
      return take_word("false");
    case 'n':
      return take_word("null");
    default:
      return take_number();
    }
  }

  bool take_string() {
    if (!take('"'))
      return false;
    while (at_ != end_) {
      const auto c = static_cast<unsigned char>(*at_);
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!take_escape())
          return false;
      } else if (c < 0x20) {
        return false;
      } else if (c < 0x80) {
        ++at_;
      } else if (!take_utf8_character()) {
        return false;
      }
    }
    return false;
  }

private:
  bool take_word(std::string_view word) {
    if (std::string_view(at_, end_ - at_).starts_with(word)) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  // After the backslash. A \u escape of a high surrogate must be followed by one of a low
  // surrogate; a low one alone is refused.
  bool take_escape() {
    if (at_ == end_)
      return false;
    switch (*at_++) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return true;
    case 'u':
      break;
    default:
      return false;
    }
    int unit = 0;
    if (!take_hex_unit(unit) || (unit >= 0xDC00 && unit <= 0xDFFF))
      return false;
    if (unit < 0xD800 || unit > 0xDBFF)
      return true;
    int low = 0;
    return take('\\') && take('u') && take_hex_unit(low) && low >= 0xDC00 && low <= 0xDFFF;
  }

  bool take_hex_unit(int& unit) {
    if (end_ - at_ < 4)
      return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hex_digit_value(*at_++);
      if (digit < 0)
        return false;
      unit = unit * 16 + digit;
    }
    return true;
  }

  bool take_utf8_character() {
    const auto length = utf8_character_length(std::string_view(at_, end_ - at_));
    at_ += length;
    return length > 0;
  }

  // The digits that come next, if any; how many.
  std::size_t take_digits() {
    const auto start = at_;
    while (at_ != end_ && is_digit(*at_))
      ++at_;
    return static_cast<std::size_t>(at_ - start);
  }

  bool take_number() {
    const auto start = at_;
    take('-');
    std::size_t whole_digits = 1;
    if (!take('0')) {
      if (!next_is_nonzero_digit())
        return false;
      whole_digits = take_digits();
    }
    if (take('.') && take_digits() == 0)
      return false;
    bool has_exponent = false;
    if (take('e') || take('E')) {
      has_exponent = true;
      if (!take('+'))
        take('-');
      if (take_digits() == 0)
        return false;
    }
    // Without an exponent, fewer than 309 whole digits stay below a double's largest value.
    if (!has_exponent && whole_digits <= 308)
      return true;
    return within_double_range(std::string_view(start, at_ - start));
  }

  bool next_is_nonzero_digit() const { return at_ != end_ && *at_ >= '1' && *at_ <= '9'; }

  const char* at_;
  const char* end_;
};

// After '{' and its white space: a closing brace, or a member's name and colon.
enum class MemberStart { closed, named, broken };

MemberStart take_member_start(Cursor& in, bool closing_allowed) {
  if (closing_allowed && in.take('}'))
    return MemberStart::closed;
  if (!in.take_string())
    return MemberStart::broken;
  in.skip_space();
  if (!in.take(':'))
    return MemberStart::broken;
  in.skip_space();
  return MemberStart::named;
}

} // namespace

std::string_view trim_json_space(std::string_view text) {
  while (!text.empty() && is_json_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_json_space(text.back()))
    text.remove_suffix(1);
  return text;
}

bool is_json(std::string_view text, std::size_t depth_limit) {
  Cursor in(text);
  // The closing bracket of each open array or object, innermost last; a shallow document's fit
  // in the string itself.
  std::string open;
  in.skip_space();
  for (;;) {
    // A value starts here: a scalar, or an array or object that may close at once.
    const bool array = in.take('[');
    const bool object = !array && in.take('{');
    bool value_ended = true;
    if (array || object) {
      if (open.size() == depth_limit)
        return false;
      open.push_back(object ? '}' : ']');
      in.skip_space();
      if (object) {
        const auto start = take_member_start(in, true);
        if (start == MemberStart::broken)
          return false;
        value_ended = start == MemberStart::closed;
      } else {
        value_ended = in.take(']');
      }
      if (value_ended)
        open.pop_back();
    } else if (!in.take_scalar()) {
      return false;
    }
    if (!value_ended)
      continue;
    // After a value: close what ends here, until a comma calls for the next value.
    for (;;) {
      in.skip_space();
      if (open.empty())
        return in.at_end();
      if (in.take(',')) {
        in.skip_space();
        if (open.back() == '}' && take_member_start(in, false) == MemberStart::broken)
          return false;
        break;
      }
      if (!in.take(open.back()))
        return false;
      open.pop_back();
    }
  }
}

} // namespace text
