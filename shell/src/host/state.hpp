// The host's managed state: the records that the collector link, the page commands and the
// sidebar shell share, each group behind a lock of its own. Every operation takes one lock, does
// one short thing and releases it; only `note_collector_boot` nests (collector_boot, then
// credential).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "host/link/snapshot.hpp"
#include "net/net.hpp"
#include "sync/poisonable.hpp"

namespace host {

struct CredentialMirror {
  std::string token;
  nlohmann::json user;
  // -1: unknown.
  std::int64_t generation = -1;
  // Keeps each generation's revocation or expiry to one action.
  std::int64_t handled_generation = -1;
};

struct CredentialSnapshot {
  std::string token;
  std::int64_t generation = -1;
};

struct StreamEntry {
  std::string label;
  // Firing it, or dropping it unfired, ends the stream.
  async::CancelSender cancel;
  std::int64_t generation = -1;
  // Set by `register_stream`.
  std::uint64_t registration = 0;
};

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

class HostState {
public:
  // The client runs on `executor`.
  explicit HostState(async::Executor executor, net::ClientSettings settings = {});

  const net::Client& client() const { return client_; }

  bool store_credential(std::string token, nlohmann::json user, std::int64_t generation);
  std::size_t revoke_credential(std::int64_t generation);
  bool claim_expiry(std::int64_t generation);
  bool credential_matches(std::string_view token, std::int64_t generation);
  CredentialSnapshot capture_credential();
  std::optional<std::string> current_token();
  std::int64_t credential_generation();
  // Token and user as stored, for a credential push.
  std::pair<std::string, nlohmann::json> credential_body_parts();

  // Answers the registration's number, by which the stream later removes its own entry only.
  std::uint64_t register_stream(std::string id, StreamEntry entry);
  bool cancel_stream(const std::string& id);
  // Removes the entry under `id` when it is still the one made by `registration`.
  void finish_stream(const std::string& id, std::uint64_t registration);

  void add_pending_request(std::string req_id, std::string label, std::string kind,
                           std::int64_t generation);
  std::optional<PendingRequest> find_pending_request(const std::string& req_id);
  std::string pending_request_kind(const std::string& req_id);
  std::optional<std::string> pending_request_label(const std::string& req_id);
  void remove_pending_request(const std::string& req_id);
  std::vector<DrainedRequest> drain_pending_requests();

  // Cancels the window's streams and forgets its pending requests; answers the streams cancelled.
  std::size_t cancel_window_work(std::string_view label);

  records::CollectorSnapshot collector_snapshot() const;
  // A poisoned lock leaves the stored snapshot as it was.
  void store_snapshot(records::CollectorSnapshot snapshot);
  std::optional<std::string> current_binding(std::uint32_t pid) const;
  void mark_collector_unavailable();

  std::optional<std::int64_t> read_events_cursor();
  void set_events_cursor(std::int64_t value);
  void reset_events_cursor();
  // True only when a non-empty id differs from a non-empty id seen before.
  bool note_collector_boot(const std::string& boot_id);

  // For tests of the poisoned paths.
  void poison_credential() { credential_.poison(); }
  void poison_streams() { streams_.poison(); }
  void poison_pending() { pending_.poison(); }
  void poison_snapshot() { snapshot_.poison(); }
  void poison_events_cursor() { events_cursor_.poison(); }
  void poison_collector_boot() { collector_boot_.poison(); }

private:
  std::size_t cancel_streams_if(auto&& matches);

  net::Client client_;
  concurrency::Poisonable<CredentialMirror> credential_;
  concurrency::Poisonable<std::unordered_map<std::string, StreamEntry>> streams_;
  std::uint64_t last_stream_registration_ = 0; // under the streams lock
  concurrency::Poisonable<std::unordered_map<std::string, PendingRequest>> pending_;
  concurrency::PoisonableShared<records::CollectorSnapshot> snapshot_;
  concurrency::Poisonable<std::optional<std::int64_t>> events_cursor_;
  concurrency::Poisonable<std::string> collector_boot_;
};

// The bound account id as the collector wrote it, from a valid snapshot with no stale flag.
std::optional<std::string> lookup_binding(const records::CollectorSnapshot& snapshot,
                                          std::uint32_t pid);

} // namespace host
