/*
 * Checks shell::main_thread_probe against an in-memory app whose main loop runs on a thread of its
 * own. When the loop is free, the probe succeeds. When a task holds the loop, the probe fails
 * after exactly 5 s of test-clock time, and the handed-over pulse runs once the loop is freed.
 * Once the loop has ended, the probe fails at once without sleeping.
 */
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "memory_app.hpp"
#include "shell/stall_watchdog.hpp"
#include "test_world.hpp"

namespace {

using namespace watchdog_test;

// The app's main loop running on a thread of its own, as the shell's main thread.
struct RunningLoop {
  explicit RunningLoop(framework::App& app)
      : app(app), loop(std::async(std::launch::async, [&app] {
          return framework::run(app, [](framework::App&, framework::RunEvent&) {});
        })) {}
  ~RunningLoop() { stop(); }
  // loop.valid() turns false after get(), so the exit is requested only once, whether the test or
  // the destructor calls stop.
  void stop() {
    if (loop.valid()) {
      app.exit(0);
      loop.get();
    }
  }

  framework::App& app;
  std::future<int> loop;
};

shell::WatchdogWorld through_the_app(shell::WatchdogWorld world, const framework::App& app) {
  // The test world keeps its clock and sleeps, but its main-thread hand-over goes to the real
  // app's queue.
  world.run_on_main = [app](std::function<void()> work) {
    return app.run_on_main(std::move(work));
  };
  return world;
}

TEST(MainThreadProbe, AFreeMainLoopAnswers) {
  framework_test::MemoryApp memory;
  RunningLoop loop(memory.app);
  EXPECT_TRUE(shell::main_thread_probe(shell::real_watchdog_world(memory.app)));
}

TEST(MainThreadProbe, ABlockedMainLoopGoesUnansweredForFiveSeconds) {
  framework_test::MemoryApp memory;
  RunningLoop loop(memory.app);
  std::promise<void> release;
  std::promise<void> blocked;
  // The loop is parked in this task until `release` is set. Waiting on `blocked` makes sure it is
  // parked before the probe runs.
  ASSERT_TRUE(memory.app.run_on_main([&] {
    blocked.set_value();
    release.get_future().wait();
  }));
  blocked.get_future().wait();

  TestWorld test;
  const auto start = test.clock.monotonic_now();
  const auto pulses = shell::main_pulse_count.load();
  EXPECT_FALSE(shell::main_thread_probe(through_the_app(test.world(), memory.app)));
  EXPECT_EQ(test.clock.monotonic_now() - start, 5s);

  // The pulse was handed over and runs once the main thread is free again.
  release.set_value();
  EXPECT_TRUE(shell::main_thread_probe(shell::real_watchdog_world(memory.app)));
  loop.stop();
  // Two pulses: the one the failed probe handed over, which ran after release, and the one from
  // the successful probe.
  EXPECT_EQ(shell::main_pulse_count.load(), pulses + 2);
}

TEST(MainThreadProbe, AGoneMainLoopCannotTakeThePulse) {
  framework_test::MemoryApp memory;
  RunningLoop loop(memory.app);
  loop.stop();

  TestWorld test;
  EXPECT_FALSE(shell::main_thread_probe(through_the_app(test.world(), memory.app)));
  // No sleeps: with the loop gone, the hand-over fails and the probe gives up without waiting.
  EXPECT_TRUE(test.sleeps.empty());
}

} // namespace
