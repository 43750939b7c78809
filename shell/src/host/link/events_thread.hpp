// The events thread: refresh the snapshot, check for a collector restart, write a heartbeat,
// long-poll the feed, and hand each event on, in an endless cycle.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/state.hpp"

namespace host {

// What the cycle does besides talking to the collector; tests record the order of the calls. A
// step left empty is skipped.
struct FeedSteps {
  std::function<void()> restart_check;
  std::function<void()> feed_reset;
  std::function<void(const nlohmann::json& event)> dispatch_event;
  std::function<void()> heartbeat;
  std::function<void(std::chrono::seconds)> sleep;
};

enum class CycleEnd { refresh_not_applied, poll_failed, events_handed_on };

inline constexpr std::chrono::seconds refresh_retry_pause{3};
inline constexpr std::chrono::seconds poll_retry_pause{1};

// One cycle; the collector requests run on `runtime` while this thread waits.
CycleEnd run_events_cycle(HostState& state, async::Runtime& runtime, const FeedSteps& steps);

// The shell's steps: the restart check, the feed reset, event routing, heartbeats through
// `send_heartbeat_now`, real sleeps.
FeedSteps shell_feed_steps(const framework::App& app, async::Runtime& runtime);

// Detached, for the rest of the process; "failed to spawn thread" is fatal.
void start_events_thread(std::shared_ptr<HostState> state, async::Runtime& runtime,
                         FeedSteps steps);

} // namespace host
