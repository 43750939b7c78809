#include "shell/label_claims.hpp"

#include <chrono>

namespace shell {

namespace {

constexpr auto claim_block = std::chrono::milliseconds(30'000);

// True while fewer than 30,000 whole milliseconds have passed since a failed creation; a failure
// time after `now` counts as no time passed.
bool still_blocked(const LabelClaims& claims, std::string_view label,
                   concurrency::MonotonicTime now) {
  const auto released = claims.released.find(label);
  if (released == claims.released.end()) {
    return false;
  }
  const auto since =
      now > released->second
          ? std::chrono::duration_cast<std::chrono::milliseconds>(now - released->second)
          : std::chrono::milliseconds(0);
  return since < claim_block;
}

} // namespace

bool label_in_use(const LabelClaims& claims, std::string_view label,
                  concurrency::MonotonicTime now) {
  return claims.claimed.contains(label) || still_blocked(claims, label, now);
}

bool claim_label(LabelClaims& claims, std::string_view label, concurrency::MonotonicTime now) {
  if (label_in_use(claims, label, now)) {
    return false;
  }
  claims.claimed.emplace(std::string(label), now);
  return true;
}

} // namespace shell
