/*
 * A detached thread sleeps 60 s, then runs cycle every 15 s. Each cycle compares the ages of the
 * heartbeat and follow stamps with a suspect limit and a hard limit. A stamp over the suspect
 * limit gets a main-thread probe, which posts main_pulse and waits for the counter to move. An
 * answered probe leads to a soft-stall record; otherwise the stamp becomes a suspect. The same
 * suspect in two consecutive cycles, a hard-limit age, or a creation claim older than about 120 s
 * ends the process through stall_exit.
 */
#include "shell/stall_watchdog.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <thread>
#include <utility>

#include "records/paths.hpp"
#include "shell/stall_exit.hpp"
#include "shell/stall_record.hpp"
#include "shell/state.hpp"

namespace shell {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

constexpr milliseconds first_delay = 60s;
constexpr milliseconds cycle_period = 15s;
constexpr std::uint64_t suspect_age_ms = 90'000;
// Ages above this limit, that is 600 000 ms or more, are hard.
constexpr std::uint64_t hard_age_ms = 599'999;
constexpr milliseconds longest_creation = 119'999ms;
constexpr milliseconds probe_timeout = 5s;
constexpr milliseconds probe_poll = 50ms;

bool watchdog_disabled() {
  std::error_code error;
  // exists with an error_code answers false on error, so a failed check leaves the watchdog
  // running.
  return std::filesystem::exists(records::per_user_path({"watchdog.disabled"}), error);
}

} // namespace

void main_pulse() {
  // Relaxed ordering is enough, since the probe only looks for a change in the count.
  main_pulse_count.fetch_add(1, std::memory_order_relaxed);
}

bool main_thread_probe(const WatchdogWorld& world) {
  const auto before = main_pulse_count.load(std::memory_order_relaxed);
  // If the pulse cannot be posted, the probe fails at once.
  if (!world.run_on_main(main_pulse))
    return false;
  // Polls every 50 ms for up to 5 s.
  const auto deadline = world.clock->monotonic_now() + probe_timeout;
  for (;;) {
    if (world.clock->monotonic_now() >= deadline)
      return false;
    if (main_pulse_count.load(std::memory_order_relaxed) != before)
      return true;
    world.sleep(probe_poll);
  }
}

StallWatchdog::StallWatchdog(std::shared_ptr<ShellState> shell, WatchdogWorld world)
    : shell_(std::move(shell)), world_(std::move(world)) {}

void StallWatchdog::cycle() {
  if (watchdog_disabled())
    return;
  const auto follow_age = age_of(follow_clock_ms);
  const auto beat_age = age_of(heartbeat_clock_ms);
  const auto beat_detail = "beat_age_ms=" + std::to_string(beat_age);
  const auto tick_detail = "tick_age_ms=" + std::to_string(follow_age);

  // The branches are ordered. Example: beat 100 000 ms and follow 700 000 ms take the both-old
  // branch and become a heartbeat suspect, not a follow exit.
  if (beat_age > hard_age_ms) {
    exit("heartbeat_tick", "pulse_missing", beat_detail);
  } else if (beat_age > suspect_age_ms && follow_age > suspect_age_ms) {
    // Both clocks old: the main thread is the common cause, so no probe is spent on it.
    suspect(Suspect::heartbeat, beat_age, follow_age);
  } else if (beat_age > suspect_age_ms) {
    if (main_thread_probe(world_))
      soft_stall("heartbeat_tick", beat_detail);
    else
      suspect(Suspect::heartbeat, beat_age, follow_age);
  } else if (follow_age > hard_age_ms) {
    exit("follow_tick", "follow_stuck", tick_detail);
  } else if (follow_age > suspect_age_ms) {
    if (main_thread_probe(world_))
      soft_stall("follow_tick", tick_detail);
    else
      suspect(Suspect::follow_probe, beat_age, follow_age);
  } else {
    // Healthy: drops any soft record and breaks the suspect chain.
    drop_soft_record();
    previous_ = Suspect::none;
  }
  // Runs after every branch, so the claims are also checked on healthy cycles.
  check_creations();
}

void StallWatchdog::suspect(Suspect kind, std::uint64_t beat_age, std::uint64_t follow_age) {
  drop_soft_record();
  // The first sighting of a kind only records it, and the same kind on the next cycle exits. A
  // different kind in between restarts the count.
  if (previous_ != kind) {
    previous_ = kind;
    return;
  }
  if (kind == Suspect::heartbeat) {
    exit("heartbeat_tick", "pulse_missing", "beat_age_ms=" + std::to_string(beat_age));
  } else {
    exit("follow_tick", "probe_timeout",
         "tick_age_ms=" + std::to_string(follow_age) +
             ";probe_timeout_ms=" + std::to_string(probe_timeout.count()));
  }
}

void StallWatchdog::soft_stall(const char* stage, const std::string& detail) {
  // An answered probe breaks the suspect chain.
  previous_ = Suspect::none;
  // Only one soft record is kept per episode. A failed write leaves soft_record_at_ empty, so the
  // write is retried next cycle.
  if (soft_record_at_)
    return;
  const auto at = concurrency::seconds_since_epoch(world_.clock->wall_now());
  if (write_stall_record(stage, "soft_stall", detail, "free", "none", at))
    soft_record_at_ = at;
}

void StallWatchdog::drop_soft_record() {
  if (soft_record_at_)
    clear_soft_stall(*soft_record_at_);
  // Reset even when clear_soft_stall found nothing to remove.
  soft_record_at_.reset();
}

void StallWatchdog::exit(const char* stage, const char* reason, const std::string& detail) {
  // The soft record is dropped before stall_exit writes its own records to the same path.
  drop_soft_record();
  stall_exit(world_, stage, reason, detail);
}

void StallWatchdog::check_creations() {
  if (!shell_)
    return;
  const auto claims = shell_->sidebars.claims();
  if (!claims)
    return;
  std::optional<milliseconds> oldest;
  const auto now = world_.clock->monotonic_now();
  for (const auto& [label, since] : claims->claimed) {
    // Negative ages count as 0.
    const auto age = std::max(std::chrono::duration_cast<milliseconds>(now - since), 0ms);
    oldest = std::max(oldest.value_or(age), age);
  }
  // Example: a claim 119 999 ms old passes; one 120 000 ms old ends the process.
  if (!oldest || *oldest <= longest_creation)
    return;
  // The probe result tells a creation that hung on its own apart from a main thread that does not
  // answer.
  const bool answered = main_thread_probe(world_);
  exit("window_create", answered ? "create_timeout" : "probe_timeout",
       "create_inflight_ms=" + std::to_string(oldest->count()) +
           ";probe_ok=" + (answered ? "true" : "false"));
}

std::uint64_t StallWatchdog::age_of(const std::atomic<std::uint64_t>& stamp_ms) const {
  const auto now = concurrency::millis_since_epoch(world_.clock->wall_now());
  const auto stamp = stamp_ms.load(std::memory_order_relaxed);
  // A stamp later than the clock gives age 0.
  return now > stamp ? now - stamp : 0;
}

void stall_watchdog(std::shared_ptr<ShellState> shell, WatchdogWorld world) {
  StallWatchdog watchdog(std::move(shell), world);
  // The first cycle comes about 75 s after start: the initial delay plus one period.
  world.sleep(first_delay);
  for (;;) {
    world.sleep(cycle_period);
    watchdog.cycle();
  }
}

void start_stall_watchdog(framework::App app, std::shared_ptr<ShellState> shell) {
  try {
    // The thread owns its copies of app and shell for as long as it runs.
    std::thread([app = std::move(app), shell = std::move(shell)] {
      stall_watchdog(shell, real_watchdog_world(app));
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    // A watchdog thread that cannot start ends the process.
    std::abort();
  }
}

} // namespace shell
