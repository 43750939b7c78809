// The collector's events feed as the events thread takes it: the answer body read, the feed's
// events and reset taken from it, the reset handled, then each event dispatched to the sidebars.
// Every event of the answer is handed on in order, a stored cursor is positive, and whatever
// reaches the sidebar's page is JSON that reads back.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "host/link/collector_events.hpp"
#include "host/link/collector_request.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/feed_reset.hpp"
#include "memory_shell.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::MemoryShell shell;
  const auto answer = host::parse_collector_answer(fuzz::text_of(data, size));
  if (!answer)
    return 0;
  fuzz::check_read_value(*answer);

  shell.host_state->link().reset_events_cursor();
  const auto feed = host::read_feed_answer(shell.host_state->link(), *answer);
  const auto events = answer->is_object() ? answer->find("events") : answer->end();
  if (events != answer->end() && events->is_array()) {
    FUZZ_CHECK(feed.events == events->get_ref<const fuzz::Json::array_t&>());
  } else {
    FUZZ_CHECK(feed.events.empty());
  }
  if (const auto cursor = shell.host_state->link().read_events_cursor())
    FUZZ_CHECK(*cursor > 0);

  if (feed.reset)
    host::handle_feed_reset(shell.app->app, shell.runtime);
  for (const auto& event : feed.events) {
    host::dispatch_collector_event(shell.app->app, shell.runtime, event);
  }
  shell.app->backend.pump();
  shell.check_page_messages();
  shell.reset();
  return 0;
}
