/*
 * Builds the watchdog's real world, each member wrapping the system clock, a thread sleep, the
 * app's main-loop hand-over, the installer named-mutex test or an immediate exit.
 */
#include "shell/stall_world.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "win/named_mutex.hpp"

namespace shell {

WatchdogWorld real_watchdog_world(framework::App app) {
  return WatchdogWorld{
      .clock = &concurrency::real_clock(),
      .sleep = [](std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); },
      .run_on_main = [app = std::move(app)](
                         std::function<void()> work) { return app.run_on_main(std::move(work)); },
      .installer_mutex_held = [] { return win::named_mutex_exists("Local\\VornikWinInstall"); },
      .end_process =
          [](int code) {
            // _Exit runs no atexit handlers or destructors, so buffered output is flushed here or
            // lost.
            std::fflush(nullptr);
            std::_Exit(code);
          },
  };
}

} // namespace shell
