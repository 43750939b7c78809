// The shell's managed state: its sidebars and its own bookkeeping, each group behind a lock of
// its own, and the process-wide stage and clocks read by the heartbeat and the watchdog.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/prefs.hpp"
#include "sync/clock.hpp"
#include "sync/poisonable.hpp"
#include "win/discovery.hpp"

namespace shell {

// A native window handle, as the window system hands it out.
using WindowHandle = std::int64_t;

struct PlacedRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PlacedRect&) const = default;
};

// One followed chat-client process and its sidebar.
struct SidebarEntry {
  std::optional<WindowHandle> sidebar_hwnd;
  std::optional<WindowHandle> target_hwnd;
  std::optional<std::int64_t> settled_width;
  std::string label;
  std::string wxid;
  std::vector<std::string> caps;
  std::string side = "right";
  std::optional<std::uint32_t> pid;
  concurrency::MonotonicTime resize_clock;
  std::optional<concurrency::MonotonicTime> lost_since;
  std::uint64_t serial = 0;
  std::optional<PlacedRect> placed;
  bool collapsed = false;
  bool foreground = false;
  bool placed_once = false;
  bool resize_pending = false;
};

SidebarEntry new_sidebar_entry(std::string label, std::uint32_t pid, bool collapsed,
                               std::uint64_t serial, const concurrency::Clock& clock);

struct ToolbarPrefs {
  std::int64_t width = default_width;
  CollapseMap collapsed;
};

struct LastResize {
  std::string label;
  std::uint32_t width = 0;
};

// Labels whose window creation is under way, and labels whose creation failed (with the time of
// the failure), which stay blocked for a while.
struct LabelClaims {
  std::map<std::string, concurrency::MonotonicTime, std::less<>> claimed;
  std::map<std::string, concurrency::MonotonicTime, std::less<>> released;
};

// The caller holds the claims' lock for the whole decision.
bool label_in_use(const LabelClaims& claims, std::string_view label,
                  concurrency::MonotonicTime now);
bool claim_label(LabelClaims& claims, std::string_view label, concurrency::MonotonicTime now);

// "sidebar-" and the chat process id in decimal: the window label of that process's sidebar.
std::string sidebar_label(std::uint32_t pid);
// True when the target's sidebar label is neither claimed nor blocked; the caller holds the
// claims' lock.
bool sidebar_label_free(const LabelClaims& claims, concurrency::MonotonicTime now,
                        const win::TargetWindow& target);

struct WindowRecord {
  std::string wxid;
  std::vector<std::string> caps;
  WindowHandle hwnd = 0;
  std::uint32_t pid = 0;
  bool collapsed = false;
  bool foreground = false;
};

struct HeartbeatSnapshot {
  std::vector<WindowRecord> windows;
  std::string boot_id;
  std::int64_t generation = 0;
  std::int64_t beat = 0;
  double at = 0.0;
  bool any_collapsed = false;
};

// Window label -> entry, in byte order of the labels.
using SidebarEntries = std::map<std::string, SidebarEntry, std::less<>>;

// Lock order: a counter lock may be taken while `entries` is held, never the reverse.
class ShellState {
public:
  explicit ShellState(ToolbarPrefs initial_prefs,
                      const concurrency::Clock& clock = concurrency::real_clock());

  concurrency::Poisonable<SidebarEntries> entries;
  concurrency::Poisonable<std::uint64_t> serial{1};
  concurrency::Poisonable<std::int64_t> registration_generation{1};
  concurrency::Poisonable<std::int64_t> beat{1};
  concurrency::Poisonable<ToolbarPrefs> prefs;
  concurrency::Poisonable<std::optional<LastResize>> last_resize;
  concurrency::Poisonable<LabelClaims> label_claims;

  // The next creation serial (the first call answers 2); 1 without stepping when poisoned.
  std::uint64_t next_seq();
  // The next registration generation (the first call answers 2); 1 without stepping when
  // poisoned.
  std::int64_t next_generation();
  // The live sidebars for a heartbeat record; steps `beat`.
  HeartbeatSnapshot state_snapshot(std::string_view boot_id);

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
