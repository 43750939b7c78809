/*
 * Validates HTTP method names and header fields, and keeps headers as an ordered list of
 * lower-cased name/value pairs. Names are lower-cased on append and again on every lookup, so
 * remove, contains and find all match regardless of the caller's case. find returns the earliest
 * entry, so a repeated name answers with its first value.
 */
#include "net/http_syntax.hpp"
#include "net/http_types.hpp"
#include "text/text.hpp"

#include <algorithm>

namespace net {

namespace {

bool is_field_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    // Rejects C0 control bytes other than TAB, and DEL; bytes 0x80 and above pass, so UTF-8 values
    // are kept as given.
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

} // namespace

std::expected<std::string, std::string> parse_method(std::string_view text) {
  auto method = text::to_upper(text::trim_white_space(text));
  if (!is_token(method))
    return std::unexpected(std::string("invalid HTTP method"));
  return method;
}

std::expected<void, std::string> Headers::append(std::string_view name, std::string_view value) {
  if (!is_token(name))
    return std::unexpected(std::string("invalid HTTP header name"));
  if (!is_field_value(value))
    return std::unexpected(std::string("failed to parse header value"));
  // Appends rather than replaces, so appending a name twice keeps both entries in order.
  entries_.emplace_back(text::ascii_lower(name), std::string(value));
  return {};
}

void Headers::remove(std::string_view name) {
  const auto key = text::ascii_lower(name);
  // Drops every entry with the name, not only the first.
  std::erase_if(entries_, [&](const auto& entry) { return entry.first == key; });
}

bool Headers::contains(std::string_view name) const {
  return find(name).has_value();
}

std::optional<std::string_view> Headers::find(std::string_view name) const {
  const auto key = text::ascii_lower(name);
  const auto found =
      std::ranges::find_if(entries_, [&](const auto& entry) { return entry.first == key; });
  if (found == entries_.end())
    return std::nullopt;
  // The view points into the stored string, so it is valid only until entries_ is next modified.
  return found->second;
}

} // namespace net
