/*
 * Keeps the page's streams in a map by id behind a poisonable lock; each method takes the lock
 * once and does nothing when it is poisoned. `add` stamps each entry with a rising registration
 * number, `finish` lets a stream remove only its own entry, and the cancel paths fire an entry's
 * signal before erasing it.
 */
#include "host/stream_registry.hpp"

namespace host {

std::uint64_t StreamRegistry::add(std::string id, StreamEntry entry) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return 0; // `entry` is dropped, which closes its signal.
  }
  // Numbers start at 1, so the 0 answered on a poisoned lock matches no entry in the map.
  entry.registration = ++streams->last_registration;
  // Assigning drops the earlier sender, closing its signal unfired.
  streams->by_id.insert_or_assign(std::move(id), std::move(entry));
  return streams->last_registration;
}

bool StreamRegistry::cancel(const std::string& id) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return false;
  }
  const auto found = streams->by_id.find(id);
  if (found == streams->by_id.end()) {
    return false;
  }
  found->second.cancel.fire();
  streams->by_id.erase(found);
  return true;
}

void StreamRegistry::finish(const std::string& id, std::uint64_t registration) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return;
  }
  if (const auto found = streams->by_id.find(id);
      found != streams->by_id.end() && found->second.registration == registration) {
    streams->by_id.erase(found);
  }
}

std::size_t StreamRegistry::cancel_if(auto&& matches) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return 0;
  }
  std::size_t cancelled = 0;
  for (auto it = streams->by_id.begin(); it != streams->by_id.end();) {
    if (matches(it->second)) {
      it->second.cancel.fire();
      it = streams->by_id.erase(it);
      ++cancelled;
    } else {
      ++it;
    }
  }
  return cancelled;
}

std::size_t StreamRegistry::cancel_window(std::string_view label) {
  return cancel_if([label](const StreamEntry& entry) { return entry.label == label; });
}

std::size_t StreamRegistry::cancel_revoked(std::int64_t revoked) {
  return cancel_if([revoked](const StreamEntry& entry) {
    // With `revoked` at 3, generations 1 to 3 and -1 are cancelled and 4 is kept.
    return revoked < 0 || entry.generation < 0 || entry.generation <= revoked;
  });
}

} // namespace host
