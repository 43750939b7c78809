// Labels whose window creation is under way, and labels whose creation failed (with the time of
// the failure), which stay blocked for a while.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "sync/clock.hpp"

namespace shell {

struct LabelClaims {
  std::map<std::string, concurrency::MonotonicTime, std::less<>> claimed;
  std::map<std::string, concurrency::MonotonicTime, std::less<>> released;
};

bool label_in_use(const LabelClaims& claims, std::string_view label,
                  concurrency::MonotonicTime now);
bool claim_label(LabelClaims& claims, std::string_view label, concurrency::MonotonicTime now);

} // namespace shell
