// One page load in a window: its ordered outbox of page-bound messages and its event listeners.
// A reload or navigation starts a new PageLink; the old one is closed and refuses everything.
// It counts the bytes that wait for the page, from the push until the backend reports them taken,
// and holds the page's limits on them (`PageLimits`). Only what was handed to the backend and is
// still untaken makes the page late: messages that wait for the main thread do not. An answer
// that does not fit waits in the link, holding only its own bytes, until the page has taken
// enough, and what comes after it waits behind it.
#pragma once

#include <cstdint>
#include <deque>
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
  // `reloaded`: the window showed another page before this one.
  PageLink(std::string label, PageDelivery delivery, PostToMain post_to_main,
           bool reloaded = false);

  const std::string& label() const { return label_; }
  bool reloaded() const { return reloaded_; }
  // Queues one message behind the earlier ones; false once the page is closed, and for an event
  // that would take what waits beyond the limit, or beyond half of it while a producer waits for
  // room or was just called to it (its turn). Answers and channel bytes are never refused: an
  // answer beyond the limit waits in the link, and channel producers ask for room first.
  bool push(PageMessage message);
  void close();
  bool open() const;

  // Backend, any thread: the page took `bytes` of what waited for it.
  void taken(std::size_t bytes);
  // Full from the limit on (or while messages wait in the link), until the page has taken half
  // of it.
  PageRoom room();
  // Calls `on_room` once the page is no longer full, or is gone; at once when it is neither.
  // Returns the waiter for `forget_room_waiter` (0 when called at once).
  std::uint64_t when_room(std::function<void()> on_room);
  // A producer that waits no more (it ended) holds no room for itself.
  void forget_room_waiter(std::uint64_t waiter);
  std::size_t room_waiters() const;
  // Whether what was handed to the page has stayed untaken for too long.
  bool stuck() const;
  // Backend, now and then: judges the page, and asks one that has confirmed nothing for a while
  // and has nothing waiting for it to confirm (a ping), so that it is judged also when nothing is
  // sent to it.
  void look();

  // Returns the listener's event id, or nothing when the page is closed.
  std::optional<std::uint64_t> listen(std::string event, std::uint64_t handler);
  void unlisten(std::uint64_t event_id);
  // Sends `payload_json` to every listener of `event`; false when the page is closed.
  bool emit(std::string_view event, std::string_view payload_json);

private:
  // What to do, once the lock is released, about a page that left what was handed to it
  // untaken for too long: note it, and tell the backend (once until the page takes something
  // again), or without one close the link and call its room waiters.
  std::vector<std::function<void()>> judge_when_stuck();
  bool stuck_locked() const;
  std::vector<std::function<void()>> close_locked();
  std::vector<std::function<void()>> take_room_waiters_locked();
  bool fits_locked(std::size_t bytes) const;
  bool event_fits_locked(std::size_t bytes) const;
  bool full_locked() const;
  // Moves the held messages that fit now into the outbox; true when a flush must start for them.
  bool let_in_held_locked();
  // Outside the lock, once `flushing_` was set: hands the outbox over.
  void start_flush();
  void flush();
  // The queued messages, counted as handed over; nothing (and the flush ends) when none are left.
  std::optional<std::vector<PageMessage>> take_batch();
  // `first`: the first message handed over.
  void hand_over_locked(const PageMessage& first, std::size_t bytes);

  const std::string label_;
  const PageDelivery delivery_;
  const PostToMain post_to_main_;
  const bool reloaded_;
  mutable std::mutex mutex_;
  bool closed_ = false;
  bool flushing_ = false;
  std::vector<PageMessage> outbox_;
  // Messages that did not fit, in order, outside the count until they are let in.
  std::deque<PageMessage> held_;
  // Everything pushed and not yet taken, and the part of it handed to the backend.
  std::size_t waiting_bytes_ = 0;
  std::size_t handed_bytes_ = 0;
  // When the page last took something (or opened), or when something was handed to it while
  // nothing was.
  concurrency::MonotonicTime last_taken_;
  bool stuck_told_ = false;
  struct RoomWaiter {
    std::uint64_t id;
    std::function<void()> on_room;
  };
  std::vector<RoomWaiter> room_waiters_;
  std::uint64_t last_room_waiter_ = 0;
  // Until then the room that the waiters were called to is theirs.
  concurrency::MonotonicTime producers_turn_until_{};
  EventListeners listeners_;
};

} // namespace framework
