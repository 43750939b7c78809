#include "framework/crash_reloads.hpp"

#include <algorithm>

namespace framework {

CrashReloads::CrashReloads(std::size_t limit, Clock::duration period)
    : limit_(limit), period_(period) {}

CrashReloads::Clock::time_point CrashReloads::book(Clock::time_point now) {
  auto at = now;
  if (booked_.size() == limit_) {
    at = std::max(now, booked_.front() + period_);
    booked_.pop_front();
  }
  booked_.push_back(at);
  return at;
}

} // namespace framework
