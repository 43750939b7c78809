// A watchdog world on a manual clock: every sleep moves the clock by its length, the main thread
// answers as the test says, and ending the process throws `ProcessEnded` back to the test.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "shell/stall_world.hpp"
#include "sync/clock.hpp"

namespace watchdog_test {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

struct ProcessEnded {
  int code;
};

enum class Main { answers, blocked, refuses };

class TestWorld {
public:
  concurrency::ManualClock clock{concurrency::MonotonicTime(1000h),
                                 concurrency::WallTime(std::chrono::seconds(1'797'000'000))};
  std::vector<milliseconds> sleeps;
  // Runs at each sleep, before the clock moves.
  std::function<void()> on_sleep = [] {};
  Main main = Main::answers;
  int hand_overs = 0;
  std::function<bool()> installer_held = [] { return false; };

  shell::WatchdogWorld world() {
    return shell::WatchdogWorld{
        .clock = &clock,
        .sleep =
            [this](milliseconds duration) {
              sleeps.push_back(duration);
              on_sleep();
              clock.advance(duration);
            },
        .run_on_main =
            [this](std::function<void()> work) {
              ++hand_overs;
              if (main == Main::answers)
                work();
              return main != Main::refuses;
            },
        .installer_mutex_held = [this] { return installer_held(); },
        .end_process = [](int code) { throw ProcessEnded{code}; },
    };
  }

  std::uint64_t now_ms() const { return concurrency::millis_since_epoch(clock.wall_now()); }
  double now_seconds() const { return concurrency::seconds_since_epoch(clock.wall_now()); }
};

// Runs `work`; the exit code when it ended the process.
inline std::optional<int> ended(const std::function<void()>& work) {
  try {
    work();
  } catch (const ProcessEnded& end) {
    return end.code;
  }
  return std::nullopt;
}

inline std::optional<records::Json> stall_record() {
  return records::read_json_file(records::shell_stall_path());
}

} // namespace watchdog_test
