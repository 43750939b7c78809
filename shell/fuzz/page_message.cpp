// The page's raw messages as the window takes them: a head line with the page's secret and the
// answer's id, then the command and its arguments. Only a head that proves the secret and names
// an unsigned id is taken; a message taken is answered exactly once, with the argument-error text
// when its command cannot be read, and every answer is JSON that reads back.
#include <chrono>
#include <future>

#include "framework/gtk/page_request.hpp"
#include "fuzz_support.hpp"
#include "memory_shell.hpp"

namespace {

constexpr std::string_view token = "5f0c2a9e7d1b43e8a6c4f2d0b9e8a7c6";

// The head line names the page's secret and the id, as a reader of its own sees them.
void check_head(std::string_view head, std::uint64_t answer_id) {
  const auto read = text::read_json(head);
  FUZZ_CHECK(read && read->is_object());
  const auto given = read->find("token");
  const auto id = read->find("id");
  FUZZ_CHECK(given != read->end() && *given == fuzz::Json(token));
  FUZZ_CHECK(id != read->end() && id->is_number_unsigned() && *id == answer_id);
}

// The command and arguments that the body line names, read on their own; nothing when it names
// none.
std::optional<framework::gtk::PageCall> named_call(std::string_view body) {
  auto read = text::read_json(body);
  if (!read || !read->is_object() || !read->contains("cmd") || !(*read)["cmd"].is_string())
    return std::nullopt;
  auto args = read->contains("args") ? (*read)["args"] : fuzz::Json::object();
  return framework::gtk::PageCall{(*read)["cmd"].get<std::string>(), std::move(args)};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryShell shell;
  const auto text = fuzz::text_of(data, size);
  auto request = framework::gtk::read_page_request(text, token);
  if (!request)
    return 0;
  const auto [head, rest] = fuzz::split_first_line(text);
  check_head(head, request->answer_id);
  const auto named = named_call(rest);
  FUZZ_CHECK(request->call.has_value() == named.has_value());
  if (!request->call)
    return 0;
  FUZZ_CHECK(request->call->command == named->command && request->call->args == named->args);

  auto answer = shell.app->backend.invoke(fuzz::MemoryShell::label, request->call->command,
                                          std::move(request->call->args));
  // Generous: a loaded machine may be slow, but an invocation never answered waits for ever.
  FUZZ_CHECK(answer.wait_for(std::chrono::minutes(2)) == std::future_status::ready);
  FUZZ_CHECK(text::read_json(answer.get().json).has_value());
  shell.app->backend.pump();
  shell.check_page_messages();
  shell.reset();
  return 0;
}
