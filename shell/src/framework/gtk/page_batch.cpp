/*
 * Cuts a queue of page-bound messages into batches and writes each one out. `next_batch` decides
 * how many messages from the front fit one delivery. `write_batch` then renders those as a JSON
 * array and lays their channel bytes end to end.
 */
#include "framework/gtk/page_batch.hpp"

#include <cstring>

namespace framework::gtk {
namespace {

std::string js_text(std::string_view text) {
  return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A comma goes in only once the text holds more than the opening "[". Pings add nothing, so they
// leave no stray comma.
void add_item(std::string& json, const PageMessage& message) {
  const auto id = std::to_string(message.id);
  std::string item;
  switch (message.kind) {
  case PageMessage::Kind::answer:
    item = R"({"kind":"answer","id":)" + id + R"(,"ok":)" + (message.ok ? "true" : "false") +
           R"(,"json":)" + js_text(message.data) + "}";
    break;
  case PageMessage::Kind::event:
    item = R"({"kind":"event","id":)" + id + R"(,"json":)" + js_text(message.data) + "}";
    break;
  case PageMessage::Kind::channel:
    item = R"({"kind":"channel","id":)" + id + "}";
    break;
  case PageMessage::Kind::ping:
    return; // only its confirmation counts: nothing for the page's script
  }
  json += json.size() > 1 ? "," : "";
  json += item;
}

} // namespace

BatchExtent next_batch(std::span<const PageMessage> queue, std::size_t byte_budget) {
  BatchExtent extent;
  std::size_t batch_bytes = 0;
  for (const auto& message : queue) {
    const auto bytes = message.data.size();
    // The first message is always taken, even past the budget, so an oversized message still
    // moves. Example: with a budget of 10 and sizes 4, 5 and 3, the batch takes two messages (9
    // bytes) and stops before the third.
    if (extent.messages > 0 && batch_bytes + bytes > byte_budget) {
      break;
    }
    ++extent.messages;
    batch_bytes += bytes;
    if (message.kind == PageMessage::Kind::channel) {
      extent.channel_bytes += bytes;
    }
  }
  return extent;
}

PageBatch write_batch(std::span<const PageMessage> messages, std::span<char> bytes) {
  PageBatch batch{.messages_json = "[", .run_sizes = {}};
  std::size_t written = 0;
  for (const auto& message : messages) {
    add_item(batch.messages_json, message);
    if (message.kind == PageMessage::Kind::channel) {
      if (!message.data.empty()) {
        // An empty channel message copies nothing but still records a run of 0. `written` moves on
        // by each size, so the runs lie back to back in their order.
        std::memcpy(bytes.data() + written, message.data.data(), message.data.size());
      }
      written += message.data.size();
      batch.run_sizes.push_back(message.data.size());
    }
  }
  batch.messages_json += "]";
  return batch;
}

} // namespace framework::gtk
