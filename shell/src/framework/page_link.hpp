// One page load in a window: its ordered outbox of page-bound messages and its event listeners.
// A reload or navigation starts a new PageLink; the old one is closed and refuses everything.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"
#include "framework/event_listeners.hpp"

namespace framework {

class PageLink : public std::enable_shared_from_this<PageLink> {
public:
  PageLink(std::string label, PageDelivery delivery, PostToMain post_to_main);

  const std::string& label() const { return label_; }
  // Queues one message behind the earlier ones; false once the page is closed.
  bool push(PageMessage message);
  void close();
  bool open() const;

  // Returns the listener's event id, or nothing when the page is closed.
  std::optional<std::uint64_t> listen(std::string event, std::uint64_t handler);
  void unlisten(std::uint64_t event_id);
  // Sends `payload_json` to every listener of `event`; false when the page is closed.
  bool emit(std::string_view event, std::string_view payload_json);

private:
  void flush();
  // The queued messages; nothing (and the flush ends) when none are left.
  std::optional<std::vector<PageMessage>> take_batch();

  const std::string label_;
  const PageDelivery delivery_;
  const PostToMain post_to_main_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  bool flushing_ = false;
  std::vector<PageMessage> outbox_;
  EventListeners listeners_;
};

} // namespace framework
