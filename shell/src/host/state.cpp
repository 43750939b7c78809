#include "host/state.hpp"

#include <cstdio>
#include <cstdlib>

namespace host {

namespace {

net::Client build_client(async::Executor executor, net::ClientSettings settings) {
  if (auto client = net::Client::create(executor, std::move(settings))) {
    return std::move(*client);
  }
  // Nothing is left to fail on but the system's resources (or a test's own certificates).
  std::fputs("failed to build the HTTP client\n", stderr);
  std::abort();
}

} // namespace

HostState::HostState(async::Executor executor, net::ClientSettings settings)
    : client_(build_client(std::move(executor), std::move(settings))) {}

bool HostState::store_credential(std::string token, nlohmann::json user, std::int64_t generation) {
  auto mirror = credential_.lock();
  if (mirror.poisoned()) {
    return false;
  }
  if (generation >= 0 && generation < mirror->generation) {
    return false;
  }
  mirror->token = std::move(token);
  mirror->user = std::move(user);
  if (generation >= 0) {
    mirror->generation = generation;
  }
  return true;
}

std::size_t HostState::cancel_streams_if(auto&& matches) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return 0;
  }
  std::size_t cancelled = 0;
  for (auto it = streams->begin(); it != streams->end();) {
    if (matches(it->second)) {
      it->second.cancel.fire();
      it = streams->erase(it);
      ++cancelled;
    } else {
      ++it;
    }
  }
  return cancelled;
}

std::size_t HostState::revoke_credential(std::int64_t generation) {
  std::int64_t revoked = -1;
  {
    auto mirror = credential_.lock();
    if (!mirror.poisoned()) {
      mirror->token.clear();
      mirror->user = nullptr;
      if (generation < 0) {
        revoked = mirror->generation;
      } else {
        mirror->generation = generation;
        revoked = generation;
      }
      mirror->handled_generation = revoked;
    }
  }
  // -1 revokes whatever login there is: a stream started under a generation that the mirror
  // has since forgotten (a new collector boot) is cancelled too.
  const bool every_stream = generation < 0 || revoked < 0;
  return cancel_streams_if([every_stream, revoked](const StreamEntry& entry) {
    return every_stream || entry.generation < 0 || entry.generation <= revoked;
  });
}

bool HostState::claim_expiry(std::int64_t generation) {
  auto mirror = credential_.lock();
  if (mirror.poisoned()) {
    return false;
  }
  if ((generation < 0 || generation >= mirror->generation) &&
      generation != mirror->handled_generation) {
    mirror->handled_generation = generation;
    return true;
  }
  return false;
}

bool HostState::credential_matches(std::string_view token, std::int64_t generation) {
  const auto mirror = credential_.lock();
  return !mirror.poisoned() && mirror->token == token && mirror->generation == generation;
}

CredentialSnapshot HostState::capture_credential() {
  const auto mirror = credential_.lock();
  if (mirror.poisoned()) {
    return {};
  }
  return {mirror->token, mirror->generation};
}

std::optional<std::string> HostState::current_token() {
  const auto mirror = credential_.lock();
  if (mirror.poisoned() || mirror->token.empty()) {
    return std::nullopt;
  }
  return mirror->token;
}

std::int64_t HostState::credential_generation() {
  const auto mirror = credential_.lock();
  return mirror.poisoned() ? -1 : mirror->generation;
}

std::pair<std::string, nlohmann::json> HostState::credential_body_parts() {
  const auto mirror = credential_.lock();
  if (mirror.poisoned()) {
    return {};
  }
  return {mirror->token, mirror->user};
}

std::uint64_t HostState::register_stream(std::string id, StreamEntry entry) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return 0; // `entry` is dropped, which closes its signal.
  }
  entry.registration = ++last_stream_registration_;
  // Assigning drops the earlier sender, closing its signal unfired.
  streams->insert_or_assign(std::move(id), std::move(entry));
  return last_stream_registration_;
}

void HostState::finish_stream(const std::string& id, std::uint64_t registration) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return;
  }
  if (const auto found = streams->find(id);
      found != streams->end() && found->second.registration == registration) {
    streams->erase(found);
  }
}

bool HostState::cancel_stream(const std::string& id) {
  auto streams = streams_.lock();
  if (streams.poisoned()) {
    return false;
  }
  const auto found = streams->find(id);
  if (found == streams->end()) {
    return false;
  }
  found->second.cancel.fire();
  streams->erase(found);
  return true;
}

void HostState::add_pending_request(std::string req_id, std::string label, std::string kind,
                                    std::int64_t generation) {
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    pending->insert_or_assign(std::move(req_id),
                              PendingRequest{std::move(label), std::move(kind), generation});
  }
}

std::optional<PendingRequest> HostState::find_pending_request(const std::string& req_id) {
  const auto pending = pending_.lock();
  if (pending.poisoned()) {
    return std::nullopt;
  }
  const auto found = pending->find(req_id);
  if (found == pending->end()) {
    return std::nullopt;
  }
  return found->second;
}

std::string HostState::pending_request_kind(const std::string& req_id) {
  const auto found = find_pending_request(req_id);
  return found ? found->kind : std::string();
}

std::optional<std::string> HostState::pending_request_label(const std::string& req_id) {
  const auto found = find_pending_request(req_id);
  return found ? std::optional(found->label) : std::nullopt;
}

void HostState::remove_pending_request(const std::string& req_id) {
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    pending->erase(req_id);
  }
}

std::vector<DrainedRequest> HostState::drain_pending_requests() {
  auto pending = pending_.lock();
  std::vector<DrainedRequest> drained;
  if (pending.poisoned()) {
    return drained;
  }
  for (auto& [req_id, request] : *pending) {
    drained.push_back({req_id, std::move(request.label), std::move(request.kind)});
  }
  pending->clear();
  return drained;
}

std::size_t HostState::cancel_window_work(std::string_view label) {
  const auto cancelled =
      cancel_streams_if([label](const StreamEntry& entry) { return entry.label == label; });
  auto pending = pending_.lock();
  if (!pending.poisoned()) {
    std::erase_if(*pending, [label](const auto& item) { return item.second.label == label; });
  }
  return cancelled;
}

records::CollectorSnapshot HostState::collector_snapshot() const {
  const auto snapshot = snapshot_.read();
  return snapshot.poisoned() ? records::CollectorSnapshot{} : *snapshot;
}

void HostState::store_snapshot(records::CollectorSnapshot snapshot) {
  auto stored = snapshot_.write();
  if (!stored.poisoned()) {
    *stored = std::move(snapshot);
  }
}

std::optional<std::string> HostState::current_binding(std::uint32_t pid) const {
  return lookup_binding(collector_snapshot(), pid);
}

void HostState::mark_collector_unavailable() {
  {
    auto stored = snapshot_.write();
    if (!stored.poisoned()) {
      stored->valid = false;
    }
  }
  reset_events_cursor();
}

std::optional<std::int64_t> HostState::read_events_cursor() {
  const auto cursor = events_cursor_.lock();
  return cursor.poisoned() ? std::nullopt : *cursor;
}

void HostState::set_events_cursor(std::int64_t value) {
  auto cursor = events_cursor_.lock();
  if (!cursor.poisoned()) {
    *cursor = value;
  }
}

void HostState::reset_events_cursor() {
  auto cursor = events_cursor_.lock();
  if (!cursor.poisoned()) {
    cursor->reset();
  }
}

bool HostState::note_collector_boot(const std::string& boot_id) {
  if (boot_id.empty()) {
    return false;
  }
  auto seen = collector_boot_.lock();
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
  auto mirror = credential_.lock();
  if (!mirror.poisoned()) {
    mirror->generation = -1;
    mirror->handled_generation = -1;
  }
  return true;
}

std::optional<std::string> lookup_binding(const records::CollectorSnapshot& snapshot,
                                          std::uint32_t pid) {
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
