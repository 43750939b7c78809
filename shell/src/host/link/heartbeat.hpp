// The shell's heartbeat records in the per-user folder: "toolbar.json", a summary of the shell,
// and "shared/windows.json", its live sidebars. Several threads write them; the beat number
// orders the records so that an overtaken writer never puts an older one over a newer one.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/framework.hpp"
#include "host/link/snapshot.hpp"
#include "shell/state.hpp"
#include "sync/clock.hpp"

namespace host {

// Collector events that found no sidebar to go to.
inline std::atomic<std::uint64_t> dropped_events_count{0};

struct HeartbeatStatus {
  std::string runtime;
  std::string whitelist;
  std::string stage;
  std::uint64_t dropped_events = 0;
  std::uint64_t perf_unrouted = 0;
  double stage_since = 0.0;
  bool ipc_available = false;
};

// Whole seconds toward zero, saturating at the signed 64-bit limits; 0 for NaN.
std::int64_t whole_seconds(double seconds);

nlohmann::json toolbar_window_list(const std::vector<shell::WindowRecord>& windows);
nlohmann::json shared_window_list(const std::vector<shell::WindowRecord>& windows);
nlohmann::json toolbar_record(const shell::HeartbeatSnapshot& snapshot,
                              const records::CollectorSnapshot& collector,
                              const HeartbeatStatus& status);
nlohmann::json windows_record(const shell::HeartbeatSnapshot& snapshot);

// Writes "toolbar.json", then "windows.json", with the snapshot's beat as their sequence; true
// when both were written.
bool build_heartbeat(const shell::HeartbeatSnapshot& snapshot,
                     const records::CollectorSnapshot& collector, const HeartbeatStatus& status);

HeartbeatStatus heartbeat_status(const framework::App& app);
void send_heartbeat_now(const framework::App& app);
// The set-up hook's records, before any collector boot id is known.
void send_first_heartbeat(const framework::App& app);

// One beat of the heartbeat thread: records written, then the heartbeat clock moved.
void heartbeat_cycle(const framework::App& app, const concurrency::Clock& clock);
// Detached: every 30 s one beat, forever.
void spawn_heartbeat_thread(framework::App app);

} // namespace host
