/*
 * Runs the start-up steps once on the main thread. Old writers' leftovers and the prefs leftover
 * are removed before any writer starts. The first heartbeat goes out before the events and
 * heartbeat threads start. The shared clock values are stored before the stall watchdog and window
 * threads start.
 */
#include "main/setup.hpp"

#include "host/link/events_thread.hpp"
#include "host/link/heartbeat.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "shell/prefs.hpp"
#include "shell/stall_watchdog.hpp"
#include "shell/state.hpp"
#include "shell/window_threads.hpp"
#include "win/process.hpp"

namespace startup {

// With a creation time that reads as 0 ms, as at 1970, or with none at all, `now` is answered
// instead.
std::uint64_t process_boot_ms_from(std::optional<concurrency::WallTime> creation,
                                   concurrency::WallTime now) {
  if (creation) {
    if (const auto ms = concurrency::millis_since_epoch(*creation); ms != 0) {
      return ms;
    }
  }
  return concurrency::millis_since_epoch(now);
}

void setup_hook(framework::App& app) {
  // Left by writers of an earlier run that were killed between writing and moving.
  for (const auto& folder :
       {records::per_user_dir(), records::shared_windows_path().parent_path()}) {
    // Runs for the per-user folder and for the folder holding the shared windows file.
    records::remove_dead_writers_leftovers(folder);
  }
  shell::remove_prefs_leftover();
  host::send_first_heartbeat(app);
  host::start_events_thread(app, host::shell_feed_steps(app));
  host::spawn_heartbeat_thread(app);
  const auto& clock = concurrency::real_clock();
  shell::process_boot_ms.store(process_boot_ms_from(win::process_creation_time(), clock.wall_now()),
                               std::memory_order_relaxed);
  // Each from its own reading of the clock.
  shell::stage_since_ms.store(concurrency::millis_since_epoch(clock.wall_now()),
                              std::memory_order_relaxed);
  shell::follow_clock_ms.store(concurrency::millis_since_epoch(clock.wall_now()),
                               std::memory_order_relaxed);
  shell::heartbeat_clock_ms.store(concurrency::millis_since_epoch(clock.wall_now()),
                                  std::memory_order_relaxed);
  shell::start_stall_watchdog(app);
  shell::start_window_threads(app);
}

} // namespace startup
