/*
 * Books reloads, keeping counted reload times in a queue capped at the limit.
 */
#include "framework/crash_reloads.hpp"

#include <algorithm>

namespace framework {

CrashReloads::CrashReloads(std::size_t limit, Duration period, Duration soon)
    : limit_(limit), period_(period), soon_(soon) {}

CrashReloads::Time CrashReloads::book(Time loaded, Time now) {
  if (now - loaded >= soon_) {
    return now;
  }
  auto at = now;
  // Full: the oldest time leaves, and the new reload waits until one period past it.
  if (booked_.size() == limit_) {
    at = std::max(now, booked_.front() + period_);
    booked_.pop_front();
  }
  booked_.push_back(at);
  return at;
}

} // namespace framework
