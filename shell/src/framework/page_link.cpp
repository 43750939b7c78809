#include "framework/page_link.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace framework {

PageLink::PageLink(std::string label, PageDelivery delivery, PostToMain post_to_main, bool reloaded)
    : label_(std::move(label)), delivery_(std::move(delivery)),
      post_to_main_(std::move(post_to_main)), reloaded_(reloaded),
      last_taken_(delivery_.limits.clock->monotonic_now()) {}

namespace {

// How long the room that waiting producers were called to stays theirs.
constexpr auto producers_turn = std::chrono::seconds(1);

void call_all(std::vector<std::function<void()>> callbacks) {
  for (auto& callback : callbacks) {
    callback();
  }
}

} // namespace

bool PageLink::push(PageMessage message) {
  {
    std::unique_lock lock(mutex_);
    auto after_judging = judge_when_stuck();
    const auto bytes = queued_bytes(message);
    const bool refused =
        closed_ || (message.kind == PageMessage::Kind::event && !event_fits_locked(bytes));
    if (refused || !after_judging.empty()) {
      lock.unlock();
      call_all(std::move(after_judging));
      if (refused) {
        return false;
      }
      lock.lock();
      if (closed_) {
        return false;
      }
    }
    if (!held_.empty() || (message.kind == PageMessage::Kind::answer && !fits_locked(bytes))) {
      held_.push_back(std::move(message));
      return true;
    }
    waiting_bytes_ += bytes;
    // On the sending thread the first message goes out as it is; the ones pushed while it does
    // wait in line behind it.
    if (flushing_ || delivery_.on_main_thread) {
      outbox_.push_back(std::move(message));
    } else {
      hand_over_locked(message, bytes);
    }
    if (flushing_) {
      return true; // the running or scheduled flush takes it, keeping the order
    }
    flushing_ = true;
  }
  if (!delivery_.on_main_thread) {
    delivery_.deliver({&message, 1});
  }
  start_flush();
  return true;
}

void PageLink::taken(std::size_t bytes) {
  // A page that took nothing of a delivery (a busy one holds it) gave no sign of life.
  if (bytes == 0) {
    return;
  }
  std::vector<std::function<void()>> released;
  bool flush_held = false;
  {
    std::lock_guard lock(mutex_);
    waiting_bytes_ -= std::min(bytes, waiting_bytes_);
    handed_bytes_ -= std::min(bytes, handed_bytes_);
    // With nothing left the time restarts at the next hand-over.
    last_taken_ = delivery_.limits.clock->monotonic_now();
    stuck_told_ = false;
    flush_held = let_in_held_locked();
    if (held_.empty() && waiting_bytes_ <= delivery_.limits.waiting_bytes / 2 &&
        !room_waiters_.empty()) {
      released = take_room_waiters_locked();
      producers_turn_until_ = last_taken_ + producers_turn;
    }
  }
  if (flush_held) {
    start_flush();
  }
  call_all(std::move(released));
}

// A message larger than the limit fits a page that has nothing waiting.
bool PageLink::fits_locked(std::size_t bytes) const {
  return waiting_bytes_ == 0 || waiting_bytes_ + bytes <= delivery_.limits.waiting_bytes;
}

// A producer waiting for room gets it before new events: while one waits, and for a moment after
// it was called, events may take only what lies below half the limit, so that the room the page
// frees above that is the producer's.
bool PageLink::event_fits_locked(std::size_t bytes) const {
  const bool producers_first =
      !room_waiters_.empty() || delivery_.limits.clock->monotonic_now() < producers_turn_until_;
  const auto room =
      producers_first ? delivery_.limits.waiting_bytes / 2 : delivery_.limits.waiting_bytes;
  return held_.empty() && waiting_bytes_ + bytes <= room;
}

bool PageLink::full_locked() const {
  return waiting_bytes_ >= delivery_.limits.waiting_bytes || !held_.empty();
}

bool PageLink::let_in_held_locked() {
  bool let_in = false;
  while (!held_.empty() && fits_locked(queued_bytes(held_.front()))) {
    waiting_bytes_ += queued_bytes(held_.front());
    outbox_.push_back(std::move(held_.front()));
    held_.pop_front();
    let_in = true;
  }
  if (!let_in || flushing_) {
    return false;
  }
  flushing_ = true;
  return true;
}

void PageLink::start_flush() {
  if (!delivery_.on_main_thread) {
    flush();
  } else if (!post_to_main_([self = shared_from_this()] { self->flush(); })) {
    std::lock_guard lock(mutex_);
    flushing_ = false;
  }
}

PageRoom PageLink::room() {
  auto result = PageRoom::room;
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(mutex_);
    released = judge_when_stuck();
    if (closed_) {
      result = PageRoom::gone;
    } else if (full_locked()) {
      result = PageRoom::full;
    }
  }
  call_all(std::move(released));
  return result;
}

std::uint64_t PageLink::when_room(std::function<void()> on_room) {
  std::vector<std::function<void()>> released;
  std::uint64_t waiter = 0;
  {
    std::lock_guard lock(mutex_);
    released = judge_when_stuck();
    if (!closed_ && full_locked()) {
      waiter = ++last_room_waiter_;
      room_waiters_.push_back({waiter, std::move(on_room)});
    } else {
      released.push_back(std::move(on_room));
    }
  }
  call_all(std::move(released));
  return waiter;
}

void PageLink::forget_room_waiter(std::uint64_t waiter) {
  std::function<void()> forgotten;
  std::lock_guard lock(mutex_);
  const auto found = std::ranges::find(room_waiters_, waiter, &RoomWaiter::id);
  if (found != room_waiters_.end()) {
    forgotten = std::move(found->on_room);
    room_waiters_.erase(found);
  }
}

std::size_t PageLink::room_waiters() const {
  std::lock_guard lock(mutex_);
  return room_waiters_.size();
}

bool PageLink::stuck() const {
  std::lock_guard lock(mutex_);
  return stuck_locked();
}

void PageLink::look() {
  std::vector<std::function<void()>> after_judging;
  bool ask = false;
  {
    std::lock_guard lock(mutex_);
    after_judging = judge_when_stuck();
    ask = !closed_ && waiting_bytes_ == 0 &&
          delivery_.limits.clock->monotonic_now() - last_taken_ >= delivery_.limits.confirm_after;
  }
  call_all(std::move(after_judging));
  if (ask) {
    (void)push({PageMessage::Kind::ping, 0, true, {}});
  }
}

bool PageLink::stuck_locked() const {
  return !closed_ && handed_bytes_ > 0 &&
         delivery_.limits.clock->monotonic_now() - last_taken_ >= delivery_.limits.stuck_after;
}

std::vector<std::function<void()>> PageLink::judge_when_stuck() {
  if (stuck_told_ || !stuck_locked()) {
    return {};
  }
  // Written once the lock is released: standard error may take nothing for a long while.
  std::vector<std::function<void()>> after_judging{
      [note = "the page of window " + label_ + " left what it was sent untaken for " +
              std::to_string(
                  std::chrono::duration_cast<std::chrono::seconds>(delivery_.limits.stuck_after)
                      .count()) +
              " s: it counts as gone\n"] { std::fputs(note.c_str(), stderr); }};
  if (delivery_.on_stuck) {
    stuck_told_ = true;
    after_judging.push_back(delivery_.on_stuck);
  } else {
    std::ranges::move(close_locked(), std::back_inserter(after_judging));
  }
  return after_judging;
}

std::vector<std::function<void()>> PageLink::close_locked() {
  closed_ = true;
  outbox_.clear();
  held_.clear();
  listeners_.clear();
  waiting_bytes_ = 0;
  handed_bytes_ = 0;
  return take_room_waiters_locked();
}

std::vector<std::function<void()>> PageLink::take_room_waiters_locked() {
  std::vector<std::function<void()>> callbacks;
  for (auto& waiter : std::exchange(room_waiters_, {})) {
    callbacks.push_back(std::move(waiter.on_room));
  }
  return callbacks;
}

// Only one flush runs at a time (the one that set `flushing_`), so messages leave in queue order
// even when several threads push; `deliver` runs unlocked and may push again. On the main thread
// a flush hands over one batch and leaves the rest to a later turn of the loop, so that a fast
// stream cannot hold the loop.
void PageLink::flush() {
  while (auto batch = take_batch()) {
    delivery_.deliver(*batch);
    if (delivery_.on_main_thread) {
      if (!post_to_main_([self = shared_from_this()] { self->flush(); })) {
        std::lock_guard lock(mutex_);
        flushing_ = false;
      }
      return;
    }
  }
}

std::optional<std::vector<PageMessage>> PageLink::take_batch() {
  std::lock_guard lock(mutex_);
  if (closed_ || outbox_.empty()) {
    outbox_.clear();
    flushing_ = false;
    return std::nullopt;
  }
  std::size_t bytes = 0;
  for (const auto& message : outbox_) {
    bytes += queued_bytes(message);
  }
  hand_over_locked(outbox_.front(), bytes);
  return std::exchange(outbox_, {});
}

// A ping goes out once the page has been quiet for `confirm_after`, and that quiet counts: a page
// that stopped is gone `stuck_after` after its last sign, as one sent something then would be.
// Counted back from the hand-over, not from the sign, so that a stalled main thread that asks
// late leaves the page its time.
void PageLink::hand_over_locked(const PageMessage& first, std::size_t bytes) {
  if (handed_bytes_ == 0) {
    const auto now = delivery_.limits.clock->monotonic_now();
    last_taken_ =
        first.kind == PageMessage::Kind::ping ? now - delivery_.limits.confirm_after : now;
  }
  handed_bytes_ += bytes;
}

void PageLink::close() {
  std::vector<std::function<void()>> released;
  {
    std::lock_guard lock(mutex_);
    released = close_locked();
  }
  call_all(std::move(released));
}

bool PageLink::open() const {
  std::lock_guard lock(mutex_);
  return !closed_;
}

std::optional<std::uint64_t> PageLink::listen(std::string event, std::uint64_t handler) {
  std::lock_guard lock(mutex_);
  if (closed_) {
    return std::nullopt;
  }
  return listeners_.add(std::move(event), handler);
}

void PageLink::unlisten(std::uint64_t event_id) {
  std::lock_guard lock(mutex_);
  listeners_.remove(event_id);
}

bool PageLink::emit(std::string_view event, std::string_view payload_json) {
  std::vector<EventListeners::Listener> targets;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    targets = listeners_.of(event);
  }
  const auto event_text = Json(event).dump(-1, ' ', false, Json::error_handler_t::replace);
  for (const auto& target : targets) {
    auto body = "{\"event\":" + event_text + ",\"id\":" + std::to_string(target.event_id) +
                ",\"payload\":" + std::string(payload_json) + "}";
    if (!push({PageMessage::Kind::event, target.handler, true, std::move(body)})) {
      return false;
    }
  }
  return true;
}

} // namespace framework
