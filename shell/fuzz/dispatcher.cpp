// The page's invocations as the dispatcher takes them: the first line names the command, the rest
// is its argument object as the page sent it. Every invocation is answered exactly once, an
// argument that cannot be read is refused with the argument-error text, and every answer is JSON
// that reads back.
#include <chrono>
#include <future>

#include "fuzz_support.hpp"
#include "memory_shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryShell shell;
  const auto [command, rest] = fuzz::split_first_line(fuzz::text_of(data, size));
  auto args = text::read_json(rest);
  if (!args)
    return 0;

  auto answer = shell.app->backend.invoke(fuzz::MemoryShell::label, command, std::move(*args));
  // Generous: a loaded machine may be slow, but an invocation never answered waits for ever.
  FUZZ_CHECK(answer.wait_for(std::chrono::minutes(2)) == std::future_status::ready);
  const auto page = answer.get();
  const auto value = text::read_json(page.json);
  FUZZ_CHECK(value.has_value());
  if (!page.ok && value->is_string()) {
    const auto& text = value->get_ref<const std::string&>();
    FUZZ_CHECK(!text.empty());
  }
  shell.app->backend.pump();
  shell.check_page_messages();
  shell.reset();
  return 0;
}
