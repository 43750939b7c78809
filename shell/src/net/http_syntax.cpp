/*
 * Recognizes RFC 9110 tokens and media types. MediaTypeParser walks a string_view once with a
 * single cursor, at_: first type "/" subtype, then any number of semicolon-led parameters whose
 * values are tokens or quoted strings with their escapes removed. is_media_type only asks whether
 * parsing succeeds, and content_type_charset searches the parsed parameters by lower-cased name.
 */
#include "net/http_syntax.hpp"
#include "net/http_types.hpp"
#include "text/text.hpp"

#include <algorithm>
#include <vector>

namespace net {

namespace {

bool is_token_char(unsigned char c) {
  constexpr std::string_view marks = "!#$%&'*+-.^_`|~";
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         marks.find(static_cast<char>(c)) != std::string_view::npos;
}

struct Parameter {
  std::string name;
  std::string value;
};

class MediaTypeParser {
public:
  explicit MediaTypeParser(std::string_view text) : text_(text) {}

  std::optional<std::vector<Parameter>> parse() {
    // No white space is allowed around '/', so "text / html" fails.
    if (!token() || !take('/') || !token())
      return std::nullopt;
    std::vector<Parameter> parameters;
    for (;;) {
      skip_blanks();
      if (done())
        return parameters;
      if (!take(';'))
        return std::nullopt;
      skip_blanks();
      // Empty parameter slots are skipped, so "text/plain;;charset=x" and a trailing ";" both
      // parse.
      if (done() || peek() == ';')
        continue;
      const auto name = token();
      // No white space is allowed around '=' either.
      if (!name || !take('='))
        return std::nullopt;
      auto value =
          peek() == '"' ? quoted() : token().transform([](auto v) { return std::string(v); });
      if (!value)
        return std::nullopt;
      // Only the name is lower-cased, so "Charset=UTF-8" is found as charset with value "UTF-8";
      // repeated names are all kept.
      parameters.push_back({text::ascii_lower(*name), std::move(*value)});
    }
  }

private:
  bool done() const { return at_ == text_.size(); }
  char peek() const { return done() ? '\0' : text_[at_]; }
  bool take(char c) {
    if (done() || text_[at_] != c)
      return false;
    ++at_;
    return true;
  }
  void skip_blanks() {
    while (!done() && (peek() == ' ' || peek() == '\t'))
      ++at_;
  }
  std::optional<std::string_view> token() {
    const auto start = at_;
    while (!done() && is_token_char(static_cast<unsigned char>(peek())))
      ++at_;
    if (at_ == start)
      return std::nullopt;
    return text_.substr(start, at_ - start);
  }
  std::optional<std::string> quoted() {
    // Reached only when peek() is '"', so this steps over the opening quote.
    ++at_;
    std::string value;
    while (!done()) {
      const auto c = static_cast<unsigned char>(text_[at_++]);
      if (c == '"')
        return value;
      if (c == '\\') {
        if (done())
          return std::nullopt;
        const auto escaped = static_cast<unsigned char>(text_[at_++]);
        // After a backslash any byte except a control byte other than TAB, or DEL, is taken
        // literally, so \" yields " and \a yields a.
        if (!is_quoted_char(escaped) && escaped != '"' && escaped != '\\')
          return std::nullopt;
        value.push_back(static_cast<char>(escaped));
      } else if (is_quoted_char(c)) {
        value.push_back(static_cast<char>(c));
      } else {
        return std::nullopt;
      }
    }
    // The text ended before the closing quote.
    return std::nullopt;
  }
  static bool is_quoted_char(unsigned char c) {
    // Bytes 0x80 and above are allowed inside quotes.
    return c == '\t' || (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

} // namespace

bool is_token(std::string_view text) {
  // An empty string is not a token.
  return !text.empty() && std::ranges::all_of(text, [](char c) {
    return is_token_char(static_cast<unsigned char>(c));
  });
}

bool is_media_type(std::string_view text) {
  return MediaTypeParser(text).parse().has_value();
}

std::optional<std::string> content_type_charset(std::string_view content_type) {
  auto parameters = MediaTypeParser(content_type).parse();
  if (!parameters)
    return std::nullopt;
  // When charset repeats, the first one wins.
  for (auto& parameter : *parameters)
    if (parameter.name == "charset")
      return std::move(parameter.value);
  return std::nullopt;
}

} // namespace net
