#include "framework/page_link.hpp"

#include <utility>
#include <vector>

namespace framework {

PageLink::PageLink(std::string label, PageDelivery delivery, PostToMain post_to_main)
    : label_(std::move(label)), delivery_(std::move(delivery)),
      post_to_main_(std::move(post_to_main)) {}

bool PageLink::push(PageMessage message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    // On the sending thread the first message goes out as it is; the ones pushed while it does
    // wait in line behind it.
    if (flushing_ || delivery_.on_main_thread) {
      outbox_.push_back(std::move(message));
    }
    if (flushing_) {
      return true; // the running or scheduled flush takes it, keeping the order
    }
    flushing_ = true;
  }
  if (!delivery_.on_main_thread) {
    delivery_.deliver({&message, 1});
    flush();
  } else if (!post_to_main_([self = shared_from_this()] { self->flush(); })) {
    std::lock_guard lock(mutex_);
    flushing_ = false;
  }
  return true;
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
  return std::exchange(outbox_, {});
}

void PageLink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  outbox_.clear();
  listeners_.clear();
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
