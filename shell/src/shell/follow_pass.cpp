#include "shell/follow_pass.hpp"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "records/host_event.hpp"
#include "shell/dock_layout.hpp"
#include "shell/prefs.hpp"
#include "shell/reconcile.hpp"
#include "shell/state.hpp"
#include "shell/tool_window_style.hpp"
#include "win/discovery.hpp"

namespace shell {

namespace {

using namespace std::chrono_literals;
using concurrency::MonotonicTime;

constexpr auto pass_period = 200ms;
constexpr auto reconcile_period = 500ms;
constexpr auto resize_settle = 700ms;
constexpr auto zorder_check_period = 500ms;
constexpr auto zorder_repair_period = 2s;
constexpr std::size_t zorder_look_down = 96;

constexpr std::uint32_t restack_flags =
    win::pos::no_size | win::pos::no_move | win::pos::no_activate | win::pos::async_window_pos;

// What every entry of one pass shares. Failed window calls are dropped throughout: the next pass
// tries again.
struct Pass {
  const framework::App& app;
  const concurrency::Clock& clock;
  win::WindowSystem& windows;
  FollowLoopState& loop;
  MonotonicTime now;
  std::int32_t width;
  std::optional<win::Handle> foreground;
  std::optional<win::Handle> previous_foreground;
};

std::int64_t wide_width(const win::Rect& rect) {
  return std::int64_t{rect.right} - rect.left;
}

// A size change the pass did not make itself (the preferred width) marks the sidebar as being
// resized by the user; one that comes before the pass has laid the sidebar out since it was
// collapsed, expanded or reset is the window's size limits at work, not the user.
void note_resize(ShellState& shell, MonotonicTime now) {
  std::optional<LastResize> note;
  {
    auto last_resize = shell.last_resize.lock();
    if (last_resize.poisoned()) {
      return;
    }
    note = std::exchange(*last_resize, std::nullopt);
  }
  if (!note) {
    return;
  }
  std::int64_t preferred = 0;
  {
    const auto prefs = shell.prefs.lock();
    if (!prefs.poisoned()) {
      preferred = prefs->width;
    }
  }
  (void)shell.sidebars.update(note->label, [&](SidebarEntry& entry) {
    if (!entry.collapsed && entry.placed_once && entry.placed && note->width > 0 &&
        note->width != preferred) {
      entry.resize_pending = true;
      entry.resize_clock = now;
    }
  });
}

// The width of every expanded sidebar in this pass (kept within 340..560 by its writers).
std::int32_t preferred_width(ShellState& shell) {
  const auto prefs = shell.prefs.lock();
  return static_cast<std::int32_t>(prefs.poisoned() ? default_width : prefs->width);
}

// Settles the width the user dragged the sidebar to, within 340..560 and the work area, and
// fits the sidebar to it when that changes its width or its left edge.
void take_over_resize(win::WindowSystem& windows, SidebarEntry& entry, win::Handle sidebar,
                      win::Handle target) {
  const auto rect = windows.window_rect(sidebar);
  if (!rect) {
    return;
  }
  const std::int64_t dragged = wide_width(*rect);
  std::int64_t width = std::clamp(dragged, min_width, max_width);
  std::int32_t left = rect->left;
  if (const auto work = windows.monitor_work_area(target)) {
    if (rect->left < work->left) {
      width = std::int64_t{rect->right} - work->left;
    } else if (rect->right > work->right) {
      width = std::int64_t{work->right} - rect->left;
    }
    width = std::clamp(width, min_width, max_width);
    left = std::max(rect->left, work->left);
  }
  if (width != dragged || left != rect->left) {
    win::set_window_pos_async(windows, sidebar, left, rect->top, static_cast<std::int32_t>(width),
                              rect->height(), std::nullopt,
                              win::pos::no_z_order | win::pos::no_activate);
  }
  entry.settled_width = width;
}

// An expanded sidebar whose width is no longer the one it was given is being resized by the
// user; it is left where it is until the resize settles.
bool resized_by_user(const Pass& pass, SidebarEntry& entry, win::Handle sidebar) {
  if (entry.collapsed || !entry.placed) {
    return false;
  }
  const auto rect = pass.windows.window_rect(sidebar);
  if (!rect || wide_width(*rect) == entry.placed->width) {
    return false;
  }
  entry.resize_pending = true;
  entry.resize_clock = pass.now;
  return true;
}

// Docks the sidebar beside its target; a steady layout makes no window call at all.
void place(const Pass& pass, SidebarEntry& entry, win::Handle sidebar, win::Handle target,
           std::int32_t expanded_width) {
  auto& windows = pass.windows;
  const auto target_rect = windows.window_rect(target);
  const auto work = windows.monitor_work_area(target);
  if (!target_rect || !work) {
    return;
  }
  const auto layout =
      entry.collapsed
          ? collapsed_layout(*target_rect, *work, collapsed_square(windows.dpi_for_window(target)))
          : expanded_layout(*target_rect, *work, expanded_width);
  const PlacedRect rect{layout.x, layout.y, layout.width, layout.height};
  if (!entry.placed_once) {
    win::set_window_pos_async(windows, sidebar, rect.x, rect.y, rect.width, rect.height, target,
                              win::pos::no_activate);
    win::set_corner_preference(windows, sidebar, entry.collapsed ? 1 : 0);
    entry.placed_once = true;
    entry.placed = rect;
  } else if (entry.placed != rect) {
    win::set_window_pos_async(windows, sidebar, rect.x, rect.y, rect.width, rect.height,
                              std::nullopt, win::pos::no_z_order | win::pos::no_activate);
    entry.placed = rect;
  }
  const auto side = resolve_side(*target_rect, layout.x, layout.side);
  if (side != entry.side) {
    entry.side = side;
    if (pass.app.window(entry.label)) {
      records::emit_host_event(pass.app, entry.label, "toolbar.side", {{"side", entry.side}},
                               pass.clock);
    }
  }
}

// Shows a hidden sidebar without activating it.
void show(win::WindowSystem& windows, win::Handle sidebar) {
  if (!windows.is_window_visible(sidebar)) {
    windows.show_window(sidebar, win::ShowCommand::show_no_activate);
    ensure_tool_window_style(windows, sidebar);
  }
}

// Puts the sidebar back directly beneath its target in front: at once when the target has just
// come to the front, otherwise with the checks and repairs rate-limited.
void keep_beneath(Pass& pass, win::Handle sidebar, win::Handle target) {
  const bool same_foreground = pass.foreground == pass.previous_foreground;
  auto& loop = pass.loop;
  if (same_foreground && pass.now - loop.zorder_check_clock < zorder_check_period) {
    return;
  }
  loop.zorder_check_clock = pass.now;
  if (win::next_visible_window(pass.windows, target, zorder_look_down) == sidebar) {
    return;
  }
  if (same_foreground && std::chrono::duration_cast<std::chrono::seconds>(
                             pass.now - loop.zorder_repair_clock) < zorder_repair_period) {
    return;
  }
  loop.zorder_repair_clock = pass.now;
  pass.windows.set_window_pos(sidebar, target, 0, 0, 0, 0, restack_flags);
}

// One entry's turn; answers the width its resize take-over settled on, if any.
std::optional<std::int64_t> follow_entry(Pass& pass, SidebarEntry& entry) {
  if (!entry.sidebar_hwnd || !entry.target_hwnd || entry.lost_since) {
    return std::nullopt;
  }
  const auto sidebar = *entry.sidebar_hwnd;
  const auto target = *entry.target_hwnd;
  auto& windows = pass.windows;
  if (!windows.is_window(sidebar) || !windows.is_window(target)) {
    return std::nullopt;
  }
  entry.foreground = pass.foreground == target;
  if (windows.is_iconic(target)) {
    if (windows.is_window_visible(sidebar)) {
      windows.show_window(sidebar, win::ShowCommand::hide);
    }
    return std::nullopt;
  }
  if (entry.resize_pending && pass.now - entry.resize_clock > resize_settle) {
    entry.resize_pending = false;
    if (!entry.collapsed) {
      take_over_resize(windows, entry, sidebar, target);
    }
    entry.placed.reset();
  }
  const auto settled = std::exchange(entry.settled_width, std::nullopt);
  if (!entry.resize_pending && !resized_by_user(pass, entry, sidebar)) {
    // The settled width, not the pass's older preferred width: laying the sidebar out at the old
    // width would be taken for another user resize, and the two widths would alternate.
    place(pass, entry, sidebar, target, settled ? static_cast<std::int32_t>(*settled) : pass.width);
  }
  show(windows, sidebar);
  if (entry.foreground) {
    keep_beneath(pass, sidebar, target);
  }
  return settled;
}

void save_width(ShellState& shell, std::int64_t width) {
  auto prefs = shell.prefs.lock();
  if (prefs.poisoned()) {
    return;
  }
  prefs->width = std::clamp(width, min_width, max_width);
  save_prefs(prefs->width, prefs->collapsed);
}

} // namespace

FollowLoopState FollowLoopState::starting_at(MonotonicTime now) {
  return {.reconcile_clock = now - reconcile_period,
          .zorder_check_clock = now - zorder_check_period,
          .zorder_repair_clock = now - zorder_repair_period,
          .last_foreground = std::nullopt};
}

void run_follow_pass(const framework::App& app, async::Runtime& runtime, FollowLoopState& loop,
                     CreationSender& creations) {
  const auto shell = app.state<ShellState>();
  const auto& clock = shell->clock();
  follow_clock_ms.store(concurrency::millis_since_epoch(clock.wall_now()),
                        std::memory_order_relaxed);
  const auto host = app.state<HostLink>();
  const auto windows = app.state<win::WindowSystem>();
  const auto now = clock.monotonic_now();

  note_resize(*shell, now);
  if (now - loop.reconcile_clock >= reconcile_period) {
    loop.reconcile_clock = now;
    reconcile_sidebars(app, *shell, *host, runtime, now, creations);
  }
  Pass pass{.app = app,
            .clock = clock,
            .windows = *windows,
            .loop = loop,
            .now = now,
            .width = preferred_width(*shell),
            .foreground = windows->foreground_window(),
            .previous_foreground = std::nullopt};
  pass.previous_foreground = std::exchange(loop.last_foreground, pass.foreground);

  std::optional<std::int64_t> settled;
  const auto followed = shell->sidebars.update_each([&](SidebarEntry& entry) {
    if (const auto width = follow_entry(pass, entry)) {
      settled = width;
    }
  });
  if (followed && settled) {
    save_width(*shell, *settled);
  }
}

void follow_loop(framework::App app, async::Runtime& runtime, CreationSender creations) {
  auto loop = FollowLoopState::starting_at(app.state<ShellState>()->clock().monotonic_now());
  for (;;) {
    std::this_thread::sleep_for(pass_period);
    run_follow_pass(app, runtime, loop, creations);
  }
}

} // namespace shell
