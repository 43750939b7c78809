/*
 * Guards one Record behind a poisonable lock. Each method locks it for its whole body and treats a
 * poisoned lock as failure, giving false, -1, an empty value or no change. Generations order the
 * pushes: store refuses an older known generation, and revoke and claim_expiry use
 * handled_generation so that each generation's end is acted on once. forget_generations resets
 * both counters to -1 for a new collector.
 */
#include "host/credential_mirror.hpp"

namespace host {

bool CredentialMirror::store(std::string token, nlohmann::json user, std::int64_t generation) {
  auto mirror = record_.lock();
  if (mirror.poisoned()) {
    return false;
  }
  // A generation of -1 is unknown and is always stored. Otherwise, with 4 held, 3 is refused while
  // 4 or 5 is stored.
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

std::int64_t CredentialMirror::revoke(std::int64_t generation) {
  auto mirror = record_.lock();
  if (mirror.poisoned()) {
    return -1;
  }
  mirror->token.clear();
  mirror->user = nullptr;
  if (generation >= 0) {
    mirror->generation = generation;
  }
  // Marks the revoked generation as handled, so a later expiry of that generation cannot be
  // claimed.
  mirror->handled_generation = mirror->generation;
  return mirror->generation;
}

bool CredentialMirror::claim_expiry(std::int64_t generation) {
  auto mirror = record_.lock();
  if (mirror.poisoned()) {
    return false;
  }
  // Claims when the generation is unknown or not older than the one held, and differs from the one
  // already handled. e.g. held 5, handled 5: 5 is refused and 6 is claimed. A second -1 after a
  // claimed -1 is refused as already handled.
  if ((generation < 0 || generation >= mirror->generation) &&
      generation != mirror->handled_generation) {
    mirror->handled_generation = generation;
    return true;
  }
  return false;
}

bool CredentialMirror::matches(std::string_view token, std::int64_t generation) {
  const auto mirror = record_.lock();
  return !mirror.poisoned() && mirror->token == token && mirror->generation == generation;
}

CredentialSnapshot CredentialMirror::capture() {
  const auto mirror = record_.lock();
  if (mirror.poisoned()) {
    return {};
  }
  return {mirror->token, mirror->generation};
}

std::optional<std::string> CredentialMirror::current_token() {
  const auto mirror = record_.lock();
  if (mirror.poisoned() || mirror->token.empty()) {
    return std::nullopt;
  }
  return mirror->token;
}

std::int64_t CredentialMirror::generation() {
  const auto mirror = record_.lock();
  return mirror.poisoned() ? -1 : mirror->generation;
}

std::pair<std::string, nlohmann::json> CredentialMirror::body_parts() {
  const auto mirror = record_.lock();
  if (mirror.poisoned()) {
    return {};
  }
  return {mirror->token, mirror->user};
}

void CredentialMirror::forget_generations() {
  auto mirror = record_.lock();
  if (!mirror.poisoned()) {
    mirror->generation = -1;
    mirror->handled_generation = -1;
  }
}

} // namespace host
