/*
 * Drives the events thread. Each cycle refreshes the snapshot, runs the restart check and a
 * heartbeat, and long-polls the feed. On a reset it runs the feed reset and a second heartbeat,
 * then dispatches every event in feed order. A failure pauses and ends the cycle early. Collector
 * calls run on the runtime through `block_on`, so this thread waits for each one.
 */
#include "host/link/events_thread.hpp"

#include <nlohmann/json.hpp>

#include "host/link/collector_events.hpp"
#include "host/link/collector_restart.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/feed_reset.hpp"
#include "host/link/heartbeat.hpp"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace host {

namespace {

void run(const std::function<void()>& step) {
  if (step) {
    step();
  }
}

} // namespace

CycleEnd run_events_cycle(HostState& state, async::Runtime& runtime, const FeedSteps& steps) {
  // An unapplied refresh skips the restart check, the heartbeat and the poll, then pauses 3 s.
  if (runtime.block_on(refresh_collector_state(state)) != RefreshOutcome::applied) {
    if (steps.sleep) {
      steps.sleep(refresh_retry_pause);
    }
    return CycleEnd::refresh_not_applied;
  }
  // Runs after the refresh, so it sees the freshly stored boot id.
  run(steps.restart_check);
  run(steps.heartbeat);
  const auto feed = runtime.block_on(poll_events(state));
  if (!feed) {
    // A 401 marks the collector unavailable; every poll failure pauses 1 s.
    if (feed.error().kind == CollectorFailure::unauthorized) {
      state.link().mark_collector_unavailable();
    }
    if (steps.sleep) {
      steps.sleep(poll_retry_pause);
    }
    return CycleEnd::poll_failed;
  }
  if (feed->reset) {
    // The reset and its heartbeat come before this answer's events are dispatched.
    run(steps.feed_reset);
    run(steps.heartbeat);
  }
  for (const auto& event : feed->events) {
    if (steps.dispatch_event) {
      steps.dispatch_event(event);
    }
  }
  return CycleEnd::events_handed_on;
}

FeedSteps shell_feed_steps(const framework::App& app, async::Runtime& runtime) {
  // The lambdas copy the App but hold `runtime` by reference, so the runtime must outlive the
  // thread.
  return FeedSteps{.restart_check = [app, &runtime] { handle_collector_restart(app, runtime); },
                   .feed_reset = [app, &runtime] { handle_feed_reset(app, runtime); },
                   .dispatch_event =
                       [app, &runtime](const nlohmann::json& event) {
                         dispatch_collector_event(app, runtime, event);
                       },
                   .heartbeat = [app] { send_heartbeat_now(app); },
                   .sleep = [](std::chrono::seconds pause) { std::this_thread::sleep_for(pause); }};
}

void start_events_thread(std::shared_ptr<HostState> state, async::Runtime& runtime,
                         FeedSteps steps) {
  try {
    // The shared state stays alive for the thread; the loop never ends, and each cycle's outcome
    // is ignored.
    std::thread([state = std::move(state), &runtime, steps = std::move(steps)] {
      for (;;) {
        run_events_cycle(*state, runtime, steps);
      }
    }).detach();
  } catch (const std::system_error& error) {
    std::fprintf(stderr, "failed to spawn thread: %s\n", error.what());
    // Failing to create the thread ends the process.
    std::abort();
  }
}

} // namespace host
