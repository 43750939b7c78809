// What the stall watchdog does outside its own thread: reading the time, sleeping, reaching the
// main thread, testing the installer's mutex and ending the process. Tests stand in for each.
#pragma once

#include <chrono>
#include <functional>

#include "framework/framework.hpp"
#include "sync/clock.hpp"

namespace shell {

struct WatchdogWorld {
  const concurrency::Clock* clock = &concurrency::real_clock();
  std::function<void(std::chrono::milliseconds)> sleep;
  // Hands a closure to the main thread's loop; false when the hand-over failed.
  std::function<bool(std::function<void()>)> run_on_main;
  std::function<bool()> installer_mutex_held;
  // Must not return: the real one ends the process, a test's throws.
  std::function<void(int code)> end_process;
};

// The real world: the system clock, thread sleeps, the app's main loop, the installer's named
// mutex, and an exit that flushes the standard streams and skips every destructor, so that no
// other thread's objects are torn down under it.
WatchdogWorld real_watchdog_world(framework::App app);

} // namespace shell
