/*
 * Keeps the collector link's shared state, with each part behind its own poisonable lock: the
 * snapshot, the events cursor, the last boot id and the pending requests keyed by request id. When
 * a lock is poisoned, reads give an empty or default value and writes are dropped. Callers
 * therefore see "unknown" rather than an error.
 */
#include "host/collector_link_state.hpp"

namespace host {

records::CollectorSnapshot CollectorLinkState::collector_snapshot() const {
  const auto snapshot = snapshot_.read();
  // A poisoned lock yields a default-built snapshot instead of the stored one.
  return snapshot.poisoned() ? records::CollectorSnapshot{} : *snapshot;
}

void CollectorLinkState::store_snapshot(records::CollectorSnapshot snapshot) {
  auto stored = snapshot_.write();
  if (!stored.poisoned()) {
    *stored = std::move(snapshot);
  }
}

std::optional<std::string> CollectorLinkState::current_binding(std::uint32_t pid) const {
  // The binding is searched in a copy of the snapshot, so the snapshot lock is not held during the
  // lookup.
  return lookup_binding(collector_snapshot(), pid);
}

void CollectorLinkState::mark_collector_unavailable() {
  {
    auto stored = snapshot_.write();
    if (!stored.poisoned()) {
      stored->valid = false;
    }
  }
  reset_events_cursor();
}

std::optional<std::int64_t> CollectorLinkState::read_events_cursor() {
  const auto cursor = events_cursor_.lock();
  return cursor.poisoned() ? std::nullopt : *cursor;
}

void CollectorLinkState::set_events_cursor(std::int64_t value) {
  auto cursor = events_cursor_.lock();
  if (!cursor.poisoned()) {
    *cursor = value;
  }
}

void CollectorLinkState::reset_events_cursor() {
  auto cursor = events_cursor_.lock();
  if (!cursor.poisoned()) {
    cursor->reset();
  }
}

// For example, the sequence "a", "a", "b" returns false, false, true. The first id is only
// recorded, and an empty id is ignored and never stored.
bool CollectorLinkState::note_boot_id(const std::string& boot_id) {
  if (boot_id.empty()) {
    return false;
  }
  auto seen = boot_id_.lock();
  if (seen.poisoned()) {
    return false;
  }
  if (seen->empty()) {
    *seen = boot_id;
    return false;
  }
  if (*seen == boot_id) {
    return false;
  }
  *seen = boot_id;
  return true;
}

void CollectorLinkState::add_pending_request(std::string req_id, std::string label,
                                             std::string kind, std::int64_t generation) {
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    // A repeated request id replaces the earlier request, including its generation.
    pending->insert_or_assign(std::move(req_id),
                              PendingRequest{std::move(label), std::move(kind), generation});
  }
}

std::optional<PendingRequest> CollectorLinkState::find_pending_request(const std::string& req_id) {
  const auto pending = pending_.lock();
  if (pending.poisoned()) {
    return std::nullopt;
  }
  const auto found = pending->find(req_id);
  if (found == pending->end()) {
    return std::nullopt;
  }
  // Returns a copy, so the caller holds nothing under the lock.
  return found->second;
}

std::string CollectorLinkState::pending_request_kind(const std::string& req_id) {
  const auto found = find_pending_request(req_id);
  // An unknown id, or a poisoned lock, gives an empty kind.
  return found ? found->kind : std::string();
}

std::optional<std::string> CollectorLinkState::pending_request_label(const std::string& req_id) {
  const auto found = find_pending_request(req_id);
  return found ? std::optional(found->label) : std::nullopt;
}

void CollectorLinkState::remove_pending_request(const std::string& req_id) {
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    pending->erase(req_id);
  }
}

std::vector<DrainedRequest> CollectorLinkState::drain_pending_requests() {
  auto pending = pending_.lock();
  std::vector<DrainedRequest> drained;
  if (pending.poisoned()) {
    return drained;
  }
  // Label and kind are moved out, and the generation is not carried into the drained list. The map
  // is cleared afterwards under the same lock.
  for (auto& [req_id, request] : *pending) {
    drained.push_back({req_id, std::move(request.label), std::move(request.kind)});
  }
  pending->clear();
  return drained;
}

void CollectorLinkState::forget_window_requests(std::string_view label) {
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    // Removes every request of that window, however many there are.
    std::erase_if(*pending, [label](const auto& item) { return item.second.label == label; });
  }
}

std::optional<std::string> lookup_binding(const records::CollectorSnapshot& snapshot,
                                          std::uint32_t pid) {
  // Any one of the three stale flags hides all bindings, just as an invalid snapshot does.
  if (!snapshot.valid || snapshot.stale || snapshot.state_stale || snapshot.bindings_stale) {
    return std::nullopt;
  }
  const auto found = snapshot.bindings.find(pid);
  if (found == snapshot.bindings.end()) {
    return std::nullopt;
  }
  return found->second;
}

} // namespace host
