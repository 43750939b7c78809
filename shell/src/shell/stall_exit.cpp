/*
 * stall_exit first waits while the installer holds its mutex, rewriting a "held" record about
 * every 120 s. It then writes the final "exit" record and passes control to stall_hold_exit. That
 * function keeps the process alive until the hold deadline, retrying an unwritten record, and then
 * ends with a status that reflects the write. All clocks, sleeps and process ending go through
 * WatchdogWorld.
 */
#include "shell/stall_exit.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "shell/stall_record.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;

constexpr auto installer_recheck = std::chrono::milliseconds(120s);
constexpr auto long_installer_wait = std::chrono::milliseconds(1800s);
constexpr auto hold = std::chrono::milliseconds(600s);
constexpr auto longest_hold_sleep = std::chrono::milliseconds(20s);

double at_now(const WatchdogWorld& world) {
  return concurrency::seconds_since_epoch(world.clock->wall_now());
}

bool write_final_record(const WatchdogWorld& world, std::string_view stage, std::string_view reason,
                        std::string_view detail) {
  return write_stall_record(stage, reason, detail, "free", "exit", at_now(world));
}

} // namespace

void stall_exit(const WatchdogWorld& world, std::string_view stage, std::string_view reason,
                std::string_view detail) {
  // Set at the first round that sees the mutex held. When the mutex is free from the start, the
  // loop never runs.
  std::optional<concurrency::MonotonicTime> first_held;
  while (world.installer_mutex_held()) {
    const auto now = world.clock->monotonic_now();
    if (!first_held)
      first_held = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *first_held);
    // Rebuilt from detail each round, so the suffix never accumulates.
    std::string notice(detail);
    // Example: the first round has waited 0 ms. After about fifteen 120 s sleeps, waited reaches 1
    // 800 000 ms and the notice gains ";defer_held_ms=1800000".
    if (waited >= long_installer_wait)
      notice += ";defer_held_ms=" + std::to_string(waited.count());
    write_stall_record(stage, reason, notice, "held", "none", at_now(world));
    world.sleep(installer_recheck);
  }
  stall_hold_exit(world, stage, reason, detail, write_final_record(world, stage, reason, detail));
}

void stall_hold_exit(const WatchdogWorld& world, std::string_view stage, std::string_view reason,
                     std::string_view detail, bool written) {
  if (exit_hold_in_force()) {
    // 600 s on the monotonic clock, the same length as the record's exit_deadline, which is
    // computed on wall time.
    const auto deadline = world.clock->monotonic_now() + hold;
    for (auto now = world.clock->monotonic_now(); now < deadline;
         now = world.clock->monotonic_now()) {
      if (!written)
        written = write_final_record(world, stage, reason, detail);
      // Sleeps are capped at 20 s, so a retry comes at least that often. Rounding up makes a
      // sub-millisecond remainder sleep 1 ms rather than 0.
      world.sleep(std::min(std::chrono::ceil<std::chrono::milliseconds>(deadline - now),
                           longest_hold_sleep));
    }
  }
  // Without the hold, the process ends right after the record is written.
  world.end_process(written ? 0 : 1);
}

} // namespace shell
