/*
 * Reports the current process's id and its creation time. The creation time comes from the system
 * as a FILETIME count of 100-ns ticks since 1601, and is moved onto system_clock by subtracting
 * the 1970 offset.
 */
#include "win/process.hpp"

#include <windows.h>

namespace win {
namespace {

// 100-ns intervals from 1601-01-01 to 1970-01-01.
constexpr long long unix_epoch_in_file_time = 116'444'736'000'000'000LL;

} // namespace

std::optional<std::chrono::system_clock::time_point> process_creation_time() {
  FILETIME creation{};
  FILETIME exit{};
  FILETIME kernel{};
  FILETIME user{};
  // Only the creation time is used; the exit, kernel and user times are just required outputs of
  // the call.
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) {
    return std::nullopt;
  }
  const auto ticks = static_cast<long long>(
      (static_cast<unsigned long long>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime);
  // A zero creation time is taken as unknown rather than reported as 1601.
  if (ticks == 0) {
    return std::nullopt;
  }
  using FileTimeTicks = std::chrono::duration<long long, std::ratio<1, 10'000'000>>;
  // For example, ticks of 116'444'736'010'000'000 leave 10'000'000 after the offset, which is one
  // second past the Unix epoch.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          FileTimeTicks(ticks - unix_epoch_in_file_time)));
}

std::uint32_t current_process_id() {
  return GetCurrentProcessId();
}

} // namespace win
