#include "host/commands/http_answer.hpp"

#include <array>
#include <charconv>

#include <nlohmann/json.hpp>

#include "host/commands/http_path.hpp"
#include "text/json_reader.hpp"
#include "text/json_syntax.hpp"
#include "text/text.hpp"

namespace host {

namespace {

using Json = nlohmann::json;

constexpr std::size_t detail_characters = 4096;

bool is_continuation_byte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// nlohmann would skip a byte-order mark silently; a body that still starts with one after
// decoding is not JSON.
bool starts_with_byte_order_mark(std::string_view text) {
  return text.starts_with("\xEF\xBB\xBF");
}

std::optional<Json> parse_whole(std::string_view text) {
  if (starts_with_byte_order_mark(text))
    return std::nullopt;
  return text::read_json(text);
}

// The decimal digits of `value`, written into `digits`.
std::string_view decimal(std::int64_t value, std::array<char, 20>& digits) {
  const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value);
  return {digits.data(), written.ptr};
}

// The answer's "json": a view into the body when it is JSON, else into `quoted`. A JSON body is
// never blank, so the blank test waits for a body that is not JSON. The answer object adds a
// level, so a body nested to the reader's limit goes as text: the answer stays readable.
std::string_view answer_json(std::string_view body_text, std::string& quoted) {
  if (text::is_json(body_text, text::json_depth_limit - 1))
    return text::trim_json_space(body_text);
  if (text::trim_white_space(body_text).empty())
    return "null";
  quoted = Json(body_text).dump(-1, ' ', false, Json::error_handler_t::replace);
  return quoted;
}

} // namespace

std::string proxy_error_code(const net::Failure& failure) {
  switch (failure.kind) {
  case net::FailureKind::timeout:
  case net::FailureKind::inactivity:
    return "timeout";
  case net::FailureKind::connect:
    return "upstream_unavailable";
  case net::FailureKind::body:
    return "bad_response";
  case net::FailureKind::too_large:
    return "response_too_large";
  case net::FailureKind::other:
    break;
  }
  return "transport";
}

bool is_auth_expired(std::string_view normalised_path, bool credential_carried,
                     std::uint16_t status, std::string_view body_text) {
  if (status != 401 || !credential_carried)
    return false;
  if (is_ai_api_path(normalised_path))
    return true;
  const auto body = parse_whole(body_text);
  if (!body || !body->is_object())
    return false;
  const auto message = body->find("message");
  return message != body->end() && message->is_string() &&
         text::trim_white_space(message->get_ref<const std::string&>()) == "用户未登录";
}

std::string clip_detail(std::string_view body_text) {
  const auto trimmed = text::trim_white_space(body_text);
  std::size_t characters = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    if (is_continuation_byte(trimmed[i]))
      continue;
    if (characters == detail_characters)
      return std::string(trimmed.substr(0, i)) + "…";
    ++characters;
  }
  return std::string(trimmed);
}

// Written once into a buffer of its final size: the body can be large.
std::string answer_text(std::int64_t generation, std::uint16_t status, std::string_view body_text) {
  std::string quoted;
  const auto json = answer_json(body_text, quoted);
  std::array<char, 20> generation_digits;
  std::array<char, 20> status_digits;
  const auto generation_text = decimal(generation, generation_digits);
  const auto status_text = decimal(status, status_digits);
  constexpr std::string_view generation_key = R"({"generation":)";
  constexpr std::string_view json_key = R"(,"json":)";
  constexpr std::string_view status_key = R"(,"status":)";
  std::string text;
  text.reserve(generation_key.size() + generation_text.size() + json_key.size() + json.size() +
               status_key.size() + status_text.size() + 1);
  text.append(generation_key).append(generation_text).append(json_key).append(json);
  text.append(status_key).append(status_text).push_back('}');
  return text;
}

} // namespace host
