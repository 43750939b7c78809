/*
 * Handles the page's drag command. "start" marks the entry as resizing and hands the outer edge to
 * the system resize loop. "reset" stores the default width in the shared preferences and resizes
 * the window to it. Other phases do nothing.
 */
#include "shell/sidebar_drag.hpp"

#include "sync/poisoned_lock_text.hpp"

namespace shell {
namespace {

std::expected<void, std::string> start_drag(const framework::Window& window, ShellState& state,
                                            std::string_view edge) {
  std::string side;
  bool collapsed = false;
  const auto found = state.sidebars.update(window.label(), [&](SidebarEntry& entry) {
    // Holds the follow pass off the placement until the width has settled.
    entry.resize_pending = true;
    // The entry is marked before the edge checks below, so even a press on an inner strip or a
    // collapsed sidebar starts the settle wait.
    entry.resize_clock = state.clock().monotonic_now();
    side = entry.side;
    collapsed = entry.collapsed;
  });
  if (!found) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  // An unknown label is not an error.
  if (!*found) {
    return {};
  }
  // Only the strip on the outer edge resizes.
  if (collapsed || edge != side) {
    return {};
  }
  const auto edge_to_drag =
      side == "right" ? framework::ResizeEdge::east : framework::ResizeEdge::west;
  if (auto started = window.start_resize_drag(edge_to_drag); !started) {
    return std::unexpected(started.error().message);
  }
  return {};
}

std::expected<void, std::string> reset_width(const framework::Window& window, ShellState& state) {
  const auto entry = state.sidebars.entry(window.label());
  if (!entry) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  if (!*entry || (*entry)->collapsed) {
    return {};
  }
  const auto size = window.inner_size();
  // When the inner size cannot be read, the height falls back to 200.
  const auto height = size ? size->height : reset_height_fallback;
  {
    // The preferences lock is held through the save, so writes never overlap.
    auto prefs = state.prefs.lock();
    if (prefs.poisoned()) {
      return std::unexpected(std::string(concurrency::poisoned_lock_text));
    }
    prefs->width = default_width;
    save_prefs(default_width, prefs->collapsed);
  }
  // The recorded placement is forgotten before the window is resized.
  if (!state.sidebars.update(window.label(), [](SidebarEntry& entry) { entry.placed.reset(); })) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  const framework::PhysicalSize reset_size{static_cast<std::uint32_t>(default_width), height};
  if (auto resized = window.set_inner_size(reset_size); !resized) {
    return std::unexpected(resized.error().message);
  }
  return {};
}

} // namespace

std::expected<void, std::string> sidebar_drag(const framework::Window& window, ShellState& state,
                                              std::string_view phase,
                                              std::optional<std::string_view> edge) {
  if (phase == "start") {
    // A missing edge becomes empty, which matches no side, so no drag starts.
    return start_drag(window, state, edge.value_or(""));
  }
  if (phase == "reset") {
    return reset_width(window, state);
  }
  return {};
}

} // namespace shell
