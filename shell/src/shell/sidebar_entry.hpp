// One followed chat-client process and its sidebar, and the copies of it that leave the
// sidebars' lock: routing targets and heartbeat rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sync/clock.hpp"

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

// "sidebar-" and the chat process id in decimal: the window label of that process's sidebar.
std::string sidebar_label(std::uint32_t pid);

// The routing facts of one entry.
struct SidebarTarget {
  std::string label;
  // Normalised when it was stored.
  std::string wxid;
  // 0 when the entry has none.
  WindowHandle target_hwnd = 0;
  // 0 when the entry has none.
  std::uint32_t pid = 0;
  bool operator==(const SidebarTarget&) const = default;
};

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

} // namespace shell
