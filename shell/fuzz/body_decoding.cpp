// A backend or collector answer as the shell reads it: the first line is the Content-Type, the
// rest the body's bytes. Decoding gives well-formed UTF-8 whatever the bytes and the label; UTF-8
// without a byte-order mark comes through unchanged; the page's answer value and a refused
// stream's detail can always be written as JSON.
#include "fuzz_support.hpp"
#include "host/commands/http_answer.hpp"
#include "net/http_syntax.hpp"
#include "text/text.hpp"

namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

bool is_well_formed_utf8(std::string_view text) {
  auto expected = text;
  if (expected.starts_with(byte_order_mark)) {
    expected.remove_prefix(byte_order_mark.size());
  }
  return text::decode_text(text, "utf-8") == expected;
}

std::size_t characters(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) {
    count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }
  return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [content_type, body] = fuzz::split_first_line(fuzz::text_of(data, size));
  const auto charset = net::content_type_charset(content_type);
  const auto decoded = text::decode_text(body, charset.value_or(""));
  FUZZ_CHECK(is_well_formed_utf8(decoded));
  if (!body.starts_with(byte_order_mark) && is_well_formed_utf8(body)) {
    FUZZ_CHECK(text::decode_text(body) == body);
  }

  // A body that still starts with a byte-order mark after decoding is not JSON.
  // The answer's text is always one readable JSON document.
  const auto answer = text::read_json(host::answer_text(0, 200, decoded));
  FUZZ_CHECK(answer.has_value() && answer->contains("json"));
  FUZZ_CHECK(!decoded.starts_with(byte_order_mark) || (*answer)["json"].is_string());
  fuzz::check_read_value(*answer);

  const auto detail = host::clip_detail(decoded);
  FUZZ_CHECK(is_well_formed_utf8(detail));
  FUZZ_CHECK(characters(detail) <= 4096 + 1);
  (void)host::is_auth_expired("/api/x", true, 401, decoded);
  return 0;
}
