// Counters that stop at their type's limit instead of wrapping.
#pragma once

#include <limits>

#include "sync/poisonable.hpp"

namespace concurrency {

// Steps the counter and answers its new value; 1 without stepping when the lock is poisoned.
template <class Counter> Counter step_saturating(Poisonable<Counter>& counter) {
  auto value = counter.lock();
  if (value.poisoned()) {
    return 1;
  }
  if (*value != std::numeric_limits<Counter>::max()) {
    ++*value;
  }
  return *value;
}

} // namespace concurrency
