/*
 * Writes the shell's two heartbeat records and runs the thread that repeats them. gather_and_write
 * takes the sidebar rows for a boot id, the collector snapshot and the process-wide status. It
 * hands them to build_heartbeat, which writes each file with write_json_atomic_locked under the
 * snapshot's beat. send_first_heartbeat passes an empty boot id, while send_heartbeat_now uses the
 * collector snapshot's boot id. The detached thread sleeps 30 s and writes through
 * heartbeat_cycle, which then stores the wall-clock milliseconds in shell::heartbeat_clock_ms.
 * After each beat the thread clears a stale stall record.
 */
#include "host/link/heartbeat.hpp"

#include "context/identity.hpp"

#include "host/state.hpp"
#include "records/account_id.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "shell/stall_record.hpp"
#include "shell/whitelist.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <optional>
#include <system_error>
#include <thread>

namespace host {

using Json = nlohmann::json;

namespace {

constexpr auto heartbeat_period = std::chrono::seconds(30);

// The records' account ids come from sidebar entries, which hold them normalised already;
// normalising again could strip a second suffix and disagree with "bindings".
void gather_and_write(const framework::App& app, std::optional<std::string> boot_id) {
  const auto shell_state = app.state<shell::ShellState>();
  const auto host_state = app.state<HostState>();
  // An explicit boot id wins even when it is the empty string; only nullopt falls back to the
  // snapshot's boot id.
  const auto boot = boot_id ? *boot_id : host_state->collector_snapshot().boot_id;
  // When heartbeat_rows fails, a default-constructed HeartbeatSnapshot is written instead, so both
  // files are still written.
  const auto snapshot =
      shell_state->sidebars.heartbeat_rows(boot).value_or(shell::HeartbeatSnapshot{});
  // This is a second read of the snapshot, so it can be newer than the one the boot id came from.
  const auto collector = host_state->collector_snapshot();
  build_heartbeat(snapshot, collector, heartbeat_status(app));
}

} // namespace

std::int64_t whole_seconds(double seconds) {
  if (std::isnan(seconds)) {
    return 0;
  }
  constexpr auto limit = 9223372036854775808.0; // 2^63
  // 2^63 is exactly representable as a double, while int64 max is not, so anything at or above
  // 2^63 saturates to max. For example, 1e19 gives max. Likewise -2^63 converts exactly, and only
  // values below it saturate to min.
  if (seconds >= limit) {
    return std::numeric_limits<std::int64_t>::max();
  }
  if (seconds < -limit) {
    return std::numeric_limits<std::int64_t>::min();
  }
  // The cast truncates toward zero, so 1.9 gives 1 and -1.9 gives -1.
  return static_cast<std::int64_t>(seconds);
}

Json toolbar_window_list(const std::vector<shell::WindowRecord>& windows) {
  Json list = Json::array();
  for (const auto& window : windows) {
    // The toolbar list leaves out hwnd and foreground and names the capabilities "caps". The
    // shared list below spells it "capabilities".
    list.push_back({{"caps", window.caps},
                    {"collapsed", window.collapsed},
                    {"pid", window.pid},
                    {"wxid", window.wxid}});
  }
  return list;
}

Json shared_window_list(const std::vector<shell::WindowRecord>& windows) {
  Json list = Json::array();
  for (const auto& window : windows) {
    list.push_back({{"capabilities", window.caps},
                    {"collapsed", window.collapsed},
                    {"foreground", window.foreground},
                    {"hwnd", window.hwnd},
                    {"pid", window.pid},
                    {"wxid", window.wxid}});
  }
  return list;
}

Json toolbar_record(const shell::HeartbeatSnapshot& snapshot,
                    const records::CollectorSnapshot& collector, const HeartbeatStatus& status) {
  Json bindings = Json::object();
  for (const auto& [pid, wxid] : collector.bindings) {
    // Pid keys become decimal text. The collector's wxids are normalised here, unlike the window
    // wxids, which come normalised from the sidebar entries.
    bindings[std::to_string(pid)] = records::normalize_id(wxid);
  }
  // Here "at" stays fractional seconds; the windows record truncates it with whole_seconds.
  return Json{{"at", snapshot.at},
              {"bindings", bindings},
              {"collapsed", snapshot.any_collapsed},
              {"dropped_events", status.dropped_events},
              {"ipc_available", status.ipc_available},
              {"perf_unrouted", status.perf_unrouted},
              {"runtime", status.runtime},
              {"stage", status.stage},
              {"stage_since", status.stage_since},
              {"version", context::app_version},
              {"whitelist", status.whitelist},
              {"windows", toolbar_window_list(snapshot.windows)}};
}

Json windows_record(const shell::HeartbeatSnapshot& snapshot) {
  // "at" is truncated to whole seconds, and the schema is fixed at 1.
  return Json{{"at", whole_seconds(snapshot.at)},
              {"boot_id", snapshot.boot_id},
              {"generation", snapshot.generation},
              {"schema", 1},
              {"windows", shared_window_list(snapshot.windows)}};
}

bool build_heartbeat(const shell::HeartbeatSnapshot& snapshot,
                     const records::CollectorSnapshot& collector, const HeartbeatStatus& status) {
  // Both writes are made before the results are combined, so a failed toolbar write does not stop
  // the windows write.
  const bool toolbar = records::write_json_atomic_locked(
      records::toolbar_json_path(), toolbar_record(snapshot, collector, status), snapshot.beat);
  const bool windows = records::write_json_atomic_locked(records::shared_windows_path(),
                                                         windows_record(snapshot), snapshot.beat);
  return toolbar && windows;
}

HeartbeatStatus heartbeat_status(const framework::App& app) {
  HeartbeatStatus status;
  status.runtime = app.runtime_name();
  status.dropped_events = dropped_events_count.load(std::memory_order_relaxed);
  status.ipc_available = app.state<HostState>()->collector_snapshot().valid;
  status.whitelist = shell::whitelist_status(*app.state<shell::WhitelistStore>());
  // Every stage other than create_wait is reported as "idle".
  status.stage = shell::stage.load(std::memory_order_relaxed) == shell::Stage::create_wait
                     ? "create_wait"
                     : "idle";
  // Milliseconds become fractional seconds; for example, 1500 gives 1.5.
  status.stage_since =
      static_cast<double>(shell::stage_since_ms.load(std::memory_order_relaxed)) / 1000.0;
  return status;
}

void send_heartbeat_now(const framework::App& app) {
  gather_and_write(app, std::nullopt);
}

void send_first_heartbeat(const framework::App& app) {
  gather_and_write(app, std::string());
}

void heartbeat_cycle(const framework::App& app, const concurrency::Clock& clock) {
  send_heartbeat_now(app);
  // The heartbeat clock moves only after the write has been attempted, whether or not the write
  // succeeded.
  shell::heartbeat_clock_ms.store(concurrency::millis_since_epoch(clock.wall_now()),
                                  std::memory_order_relaxed);
}

void spawn_heartbeat_thread(framework::App app) {
  try {
    std::thread([app = std::move(app)] {
      for (;;) {
        // The loop sleeps first, so the thread's first beat comes 30 s after the spawn. Until
        // then, the set-up hook's first heartbeat stands.
        std::this_thread::sleep_for(heartbeat_period);
        heartbeat_cycle(app, concurrency::real_clock());
        shell::clear_stale_stall();
      }
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    std::abort();
  }
}

} // namespace host
