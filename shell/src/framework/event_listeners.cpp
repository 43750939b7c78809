/*
 * Keeps one page's listeners in registration order and hands out event ids from a counter starting
 * at 1 that clear does not reset.
 */
#include "framework/event_listeners.hpp"

#include <algorithm>
#include <utility>

namespace framework {

std::uint64_t EventListeners::add(std::string event, std::uint64_t handler) {
  const auto id = next_id_++;
  listeners_.push_back({id, std::move(event), handler});
  return id;
}

void EventListeners::remove(std::uint64_t event_id) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.event_id == event_id; });
}

// Returns copies in registration order, which stay valid when the list changes afterwards.
std::vector<EventListeners::Listener> EventListeners::of(std::string_view event) const {
  std::vector<Listener> found;
  std::ranges::copy_if(listeners_, std::back_inserter(found),
                       [&](const Listener& l) { return l.event == event; });
  return found;
}

} // namespace framework
