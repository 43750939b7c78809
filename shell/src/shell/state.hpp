// The shell's managed state: its sidebars and its own bookkeeping, each group behind a lock of
// its own, and the process-wide stage and clocks read by the heartbeat and the watchdog.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "shell/prefs.hpp"
#include "shell/sidebars.hpp"
#include "sync/clock.hpp"
#include "sync/poisonable.hpp"

namespace shell {

struct ToolbarPrefs {
  std::int64_t width = default_width;
  CollapseMap collapsed;
};

struct LastResize {
  std::string label;
  std::uint32_t width = 0;
};

class ShellState {
public:
  explicit ShellState(ToolbarPrefs initial_prefs,
                      const concurrency::Clock& clock = concurrency::real_clock());

  Sidebars sidebars;
  concurrency::Poisonable<std::uint64_t> serial{1};
  concurrency::Poisonable<ToolbarPrefs> prefs;
  concurrency::Poisonable<std::optional<LastResize>> last_resize;

  // The next creation serial (the first call answers 2); 1 without stepping when poisoned.
  std::uint64_t next_seq();

  const concurrency::Clock& clock() const { return clock_; }

private:
  const concurrency::Clock& clock_;
};

enum class Stage : std::uint8_t { idle = 0, create_wait = 1 };

// Process-wide values for the heartbeat and the watchdog; plain relaxed loads and stores.
// The clocks are milliseconds since 1970.
inline std::atomic<Stage> stage{Stage::idle};
inline std::atomic<std::uint64_t> stage_since_ms{0};
inline std::atomic<std::uint64_t> heartbeat_clock_ms{0};
inline std::atomic<std::uint64_t> follow_clock_ms{0};
inline std::atomic<std::uint64_t> process_boot_ms{0};

} // namespace shell
