// The stall watchdog: a thread that watches the heartbeat and follow clocks and the sidebar
// creations under way, asks the main thread for a sign of life when one grows old, records a
// stall that the main thread survives, and ends a shell that is stuck.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "framework/framework.hpp"
#include "shell/stall_world.hpp"

namespace shell {

class ShellState;

// Pulses that ran on the main thread; only the probes read it.
inline std::atomic<std::uint64_t> main_pulse_count{0};

void main_pulse();

// True when the main thread ran a pulse handed to it within 5 s.
bool main_thread_probe(const WatchdogWorld& world);

// The watchdog's own memory from one cycle to the next.
class StallWatchdog {
public:
  // Without a shell state the creations under way go unwatched.
  StallWatchdog(std::shared_ptr<ShellState> shell, WatchdogWorld world);

  // One look at the clocks and at the creations under way; may end the process.
  void cycle();

private:
  enum class Suspect { none, heartbeat, follow_probe };

  void suspect(Suspect kind, std::uint64_t beat_age, std::uint64_t follow_age);
  void soft_stall(const char* stage, const std::string& detail);
  void drop_soft_record();
  void exit(const char* stage, const char* reason, const std::string& detail);
  void check_creations();
  std::uint64_t age_of(const std::atomic<std::uint64_t>& stamp_ms) const;

  std::shared_ptr<ShellState> shell_;
  WatchdogWorld world_;
  Suspect previous_ = Suspect::none;
  // The "at" of this watchdog's soft-stall record while it stands.
  std::optional<double> soft_record_at_;
};

// The thread's body: a first cycle after 75 s, then one every 15 s, until the process ends.
void stall_watchdog(std::shared_ptr<ShellState> shell, WatchdogWorld world);

// Starts the watchdog thread, detached, in the real world of `app`.
void start_stall_watchdog(framework::App app, std::shared_ptr<ShellState> shell);

} // namespace shell
