// What the collector link keeps between its requests: the collector snapshot, the events cursor,
// the boot id last seen, and the draft and media requests that wait for the collector's events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "records/collector_snapshot.hpp"
#include "sync/poisonable.hpp"

namespace host {

struct PendingRequest {
  std::string label;
  // "draftgen" or "media"
  std::string kind;
  std::int64_t generation = -1;
  bool operator==(const PendingRequest&) const = default;
};

struct DrainedRequest {
  std::string req_id;
  std::string label;
  std::string kind;
};

class CollectorLinkState {
public:
  records::CollectorSnapshot collector_snapshot() const;
  // A poisoned lock leaves the stored snapshot as it was.
  void store_snapshot(records::CollectorSnapshot snapshot);
  std::optional<std::string> current_binding(std::uint32_t pid) const;
  // Marks the snapshot invalid and forgets the events cursor.
  void mark_collector_unavailable();

  std::optional<std::int64_t> read_events_cursor();
  void set_events_cursor(std::int64_t value);
  void reset_events_cursor();
  // True only when a non-empty id differs from a non-empty id seen before.
  bool note_boot_id(const std::string& boot_id);

  void add_pending_request(std::string req_id, std::string label, std::string kind,
                           std::int64_t generation);
  std::optional<PendingRequest> find_pending_request(const std::string& req_id);
  std::string pending_request_kind(const std::string& req_id);
  std::optional<std::string> pending_request_label(const std::string& req_id);
  void remove_pending_request(const std::string& req_id);
  std::vector<DrainedRequest> drain_pending_requests();
  void forget_window_requests(std::string_view label);

  // For tests of the poisoned paths.
  void poison_snapshot() { snapshot_.poison(); }
  void poison_events_cursor() { events_cursor_.poison(); }
  void poison_boot_id() { boot_id_.poison(); }
  void poison_pending() { pending_.poison(); }

private:
  concurrency::PoisonableShared<records::CollectorSnapshot> snapshot_;
  concurrency::Poisonable<std::optional<std::int64_t>> events_cursor_;
  concurrency::Poisonable<std::string> boot_id_;
  concurrency::Poisonable<std::unordered_map<std::string, PendingRequest>> pending_;
};

// The bound account id as the collector wrote it, from a valid snapshot with no stale flag.
std::optional<std::string> lookup_binding(const records::CollectorSnapshot& snapshot,
                                          std::uint32_t pid);

} // namespace host
