// The collector's recent-chat record as the page's answer is made from it: the first line is the
// request's days as the page sent them, the rest the record as the collector's body reads. Every
// answer is one of its two forms with exactly its members; a success comes only from a success
// record, with the record's messages in its order, each projected member for member.
#include <algorithm>
#include <array>

#include "fuzz_support.hpp"
#include "host/commands/local_chat_answer.hpp"
#include "text/text.hpp"

namespace {

using fuzz::Json;

std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items())
    keys.push_back(key);
  return keys;
}

// A member of a record, or a value equal to nothing when the record lacks it.
const Json& member(const Json& object, const char* name) {
  static const Json missing(Json::value_t::discarded);
  return object.is_object() && object.contains(name) ? object[name] : missing;
}

void check_failure(const Json& answer) {
  constexpr std::array<std::string_view, 5> codes = {"busy", "no_keys", "no_profile", "bad_request",
                                                     "internal"};
  FUZZ_CHECK(keys_of(answer) == (std::vector<std::string>{"error", "ok"}));
  FUZZ_CHECK(answer["error"].is_string());
  FUZZ_CHECK(std::ranges::find(codes, answer["error"].get<std::string>()) != codes.end());
}

void check_message(const Json& projected, const Json& message) {
  FUZZ_CHECK(keys_of(projected) ==
             (std::vector<std::string>{"direction", "local_type", "sender_wxid", "server_id",
                                       "text", "ts"}));
  for (const auto* name : {"direction", "local_type", "server_id", "text", "ts"})
    FUZZ_CHECK(projected[name] == member(message, name));
  for (const auto* name : {"local_type", "server_id", "ts"})
    FUZZ_CHECK(projected[name].is_number_integer());
  FUZZ_CHECK(projected["direction"].is_string() && !projected["direction"].empty());
  FUZZ_CHECK(projected["text"].is_string());
  const auto& sender = member(message, "sender_wxid");
  FUZZ_CHECK(projected["sender_wxid"] == (sender.is_discarded() ? Json(nullptr) : sender));
  FUZZ_CHECK(projected["sender_wxid"].is_string() || projected["sender_wxid"].is_null());
}

void check_success(const Json& answer, const Json& record, const host::LocalChatArgs& args) {
  FUZZ_CHECK(keys_of(answer) ==
             (std::vector<std::string>{"account", "count", "fetched_at", "messages", "ok", "peer",
                                       "schema", "window_days"}));
  FUZZ_CHECK(member(record, "ok") == true && member(record, "schema") == 1);
  FUZZ_CHECK(answer["schema"] == 1 && answer["window_days"] == args.days);
  FUZZ_CHECK(answer["fetched_at"] == member(record, "fetched_at"));
  FUZZ_CHECK(answer["fetched_at"].is_number_integer());
  for (const auto* name : {"account", "peer"}) {
    const auto& text = answer[name].get_ref<const std::string&>();
    const auto& given = member(record, name);
    FUZZ_CHECK(!text.empty() && given.is_string() &&
               text == text::trim_white_space(given.get_ref<const std::string&>()));
  }
  const auto& messages = answer["messages"];
  const auto& given = member(record, "messages");
  FUZZ_CHECK(given.is_array() && messages.size() == given.size() &&
             answer["count"] == messages.size());
  for (std::size_t i = 0; i < messages.size(); ++i)
    check_message(messages[i], given[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [days_line, rest] = fuzz::split_first_line(fuzz::text_of(data, size));
  const auto days = text::read_json(days_line);
  const auto args = host::local_chat_args("wxid_a", "wxid_peer", days, std::nullopt);
  const auto record = text::read_json(rest);
  if (!args || !record)
    return 0;

  const auto answer = host::build_local_chat_answer(*record, *args);
  fuzz::check_read_value(answer);
  FUZZ_CHECK(answer.is_object() && answer.contains("ok") && answer["ok"].is_boolean());
  if (answer["ok"] == true)
    check_success(answer, *record, *args);
  else
    check_failure(answer);
  return 0;
}
