// One page load in a window: its ordered outbox of page-bound messages and its event listeners.
// A reload or navigation starts a new PageLink; the old one is closed and refuses everything.
// It counts the bytes that wait for the page, from the push until the backend reports them taken,
// and holds the page's limits on them (`PageLimits`).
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
  // Queues one message behind the earlier ones, however much waits already; false once the page
  // is closed.
  bool push(PageMessage message);
  void close();
  bool open() const;

  // Backend, any thread: the page took `bytes` of what waited for it.
  void taken(std::size_t bytes);
  // Full from the limit on, until the page has taken half of it.
  PageRoom room();
  // Calls `on_room` once the page is no longer full, or is gone; at once when it is neither.
  void when_room(std::function<void()> on_room);

  // Returns the listener's event id, or nothing when the page is closed.
  std::optional<std::uint64_t> listen(std::string event, std::uint64_t handler);
  void unlisten(std::uint64_t event_id);
  // Sends `payload_json` to every listener of `event`; false when the page is closed.
  bool emit(std::string_view event, std::string_view payload_json);

private:
  // Closes a page that has taken nothing for too long while messages waited for it; returns the
  // room waiters to call once the lock is released.
  std::vector<std::function<void()>> close_when_stuck();
  std::vector<std::function<void()>> close_locked();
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
  std::size_t waiting_bytes_ = 0;
  // When the page last took something, or when something started to wait for it.
  concurrency::MonotonicTime last_taken_{};
  std::vector<std::function<void()>> room_waiters_;
  EventListeners listeners_;
};

} // namespace framework
