// The shell's copy of the page's login: token, user and the generation that orders pushes, with
// the rule that each generation's revocation or expiry is handled once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "sync/poisonable.hpp"

namespace host {

struct CredentialSnapshot {
  std::string token;
  std::int64_t generation = -1;
};

class CredentialMirror {
public:
  bool store(std::string token, nlohmann::json user, std::int64_t generation);
  // Forgets token and user; answers the generation revoked, -1 when it is unknown.
  std::int64_t revoke(std::int64_t generation);
  bool claim_expiry(std::int64_t generation);
  bool matches(std::string_view token, std::int64_t generation);
  CredentialSnapshot capture();
  std::optional<std::string> current_token();
  std::int64_t generation();
  // Token and user as stored, for a credential push.
  std::pair<std::string, nlohmann::json> body_parts();
  // A new collector knows none of the earlier generations.
  void forget_generations();

  // For tests of the poisoned paths.
  void poison() { record_.poison(); }

private:
  struct Record {
    std::string token;
    nlohmann::json user;
    // -1: unknown.
    std::int64_t generation = -1;
    // Keeps each generation's revocation or expiry to one action.
    std::int64_t handled_generation = -1;
  };

  concurrency::Poisonable<Record> record_;
};

} // namespace host
