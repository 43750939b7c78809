// The event listeners one page registered: which handler hears which event.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace framework {

class EventListeners {
public:
  struct Listener {
    std::uint64_t event_id;
    std::string event;
    std::uint64_t handler;
  };

  // Returns the new listener's event id.
  std::uint64_t add(std::string event, std::uint64_t handler);
  void remove(std::uint64_t event_id);
  std::vector<Listener> of(std::string_view event) const;
  void clear() { listeners_.clear(); }

private:
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

} // namespace framework
