/*
 * Creates a sidebar window on the window thread for one creation request. The starting width and
 * the "default" collapse flag come from the shared preferences. The window is built hidden, given
 * the tool-window style and size limits, then registered as an entry with the account id admitted
 * for its chat process. On success the label's claim ends and the page is announced; a failure
 * blocks the label and returns the stage to idle.
 */
#include "shell/sidebar_window.hpp"

#include <cstdlib>

#include "records/collector_snapshot.hpp"
#include "records/paths.hpp"
#include "shell/host_link.hpp"
#include "shell/run_events.hpp"
#include "shell/sidebar_scripts.hpp"
#include "shell/size_limits.hpp"
#include "shell/tool_window_style.hpp"
#include "shell/whitelist.hpp"
#include "win/window_system.hpp"

namespace shell {
namespace {

void set_stage(const ShellState& shell, Stage value) {
  stage.store(value, std::memory_order_relaxed);
  // The stage time is the wall clock in milliseconds since the epoch.
  stage_since_ms.store(concurrency::millis_since_epoch(shell.clock().wall_now()),
                       std::memory_order_relaxed);
}

struct StartState {
  std::int64_t width = default_width;
  bool collapsed = false;
};

StartState start_state(ShellState& shell) {
  auto prefs = shell.prefs.lock();
  // A poisoned preferences lock gives width 400, expanded.
  if (prefs.poisoned()) {
    return {};
  }
  const auto found = prefs->collapsed.find("default");
  // Only an explicit true under "default" collapses a new sidebar; a missing key means expanded.
  return {.width = prefs->width, .collapsed = found != prefs->collapsed.end() && found->second};
}

// False when the entries lock is poisoned.
bool register_entry(ShellState& shell, HostLink& host, const SidebarCreateRequest& request,
                    std::expected<std::int64_t, framework::Error> handle, bool collapsed,
                    std::uint64_t serial, std::string wxid) {
  auto entry = new_sidebar_entry(request.label, request.pid, collapsed, serial, shell.clock());
  // A window without a native handle is still registered, with no sidebar_hwnd.
  if (handle) {
    entry.sidebar_hwnd = *handle;
  }
  entry.target_hwnd = request.target_hwnd;
  entry.caps = records::host_capabilities(host.collector_snapshot());
  entry.wxid = std::move(wxid);
  // Only whether the store answered matters; the value it returns is not inspected.
  return shell.sidebars.register_sidebar(std::move(entry)).has_value();
}

} // namespace

std::filesystem::path webview_data_dir(const Options& options) {
  // --data-dir replaces the per-user "sidebar/wv2" folder.
  if (options.data_dir) {
    return *options.data_dir;
  }
  return records::per_user_path({"sidebar", "wv2"});
}

std::expected<framework::Window, framework::Error> build_sidebar_window(const framework::App& app,
                                                                        const Options& options,
                                                                        const std::string& label,
                                                                        std::int64_t width) {
  framework::WindowSettings settings;
  settings.label = label;
  settings.url = "index.html";
  settings.title = "VornikSidebar";
  settings.class_name = "VornikSidebar";
  settings.resizable = true;
  // The window is created hidden, and nothing in this file shows it.
  settings.visible = false;
  settings.decorations = false;
  settings.focused = false;
  settings.focusable = false;
  settings.skip_taskbar = true;
  settings.shadow = false;
  settings.drag_drop = false;
  // The width comes from the preferences; the height 600 is fixed here.
  settings.inner_size = {static_cast<double>(width), 600};
  settings.min_inner_size = framework::LogicalSize{40, 40};
  // The maximum width equals max_width, 560.
  settings.max_inner_size = framework::LogicalSize{560, 3000};
  settings.position = framework::LogicalPosition{120, 120};
  settings.data_dir = webview_data_dir(options).string();
  settings.init_scripts = {std::string(context_menu_script()), std::string(edge_drag_script())};
  settings.reconnecting_text = "正在重新连接…";
  return app.create_window(std::move(settings));
}

void apply_sidebar_style(const framework::App& app, const framework::Window& window,
                         const std::string& label, bool collapsed) {
  if (const auto handle = window.native_handle()) {
    auto& system = *app.state<win::WindowSystem>();
    ensure_tool_window_style(system, *handle);
    (void)window.set_focusable(true);
    // Making the window focusable recomputes its styles.
    ensure_tool_window_style(system, *handle);
  }
  // The state, not the application: a window's handler holding the application would keep it
  // alive in a cycle.
  window.on_window_event(
      [shell = app.state<ShellState>(), label](const framework::WindowEvent& event) {
        on_window_event(*shell, label, event);
      });
  // The size limits follow the collapse state the window starts in.
  apply_size_limits(app, label, collapsed);
}

void fail_sidebar_creation(ShellState& shell, std::string_view label) {
  (void)shell.sidebars.block_label(label, shell.clock().monotonic_now());
  set_stage(shell, Stage::idle);
}

void create_sidebar_window(const framework::App& app, const SidebarCreateRequest& request) {
  auto& shell = *app.state<ShellState>();
  set_stage(shell, Stage::create_wait);
  const auto options = *app.state<Options>();
  const auto start = start_state(shell);

  const auto window = build_sidebar_window(app, options, request.label, start.width);
  if (!window) {
    fail_sidebar_creation(shell, request.label);
    return;
  }
  apply_sidebar_style(app, *window, request.label, start.collapsed);
  const auto handle = window->native_handle();
  // The serial is drawn only once the window exists, so a failed build uses none.
  const auto serial = shell.next_seq();

  auto& host = *app.state<HostLink>();
  auto& whitelist = *app.state<WhitelistStore>();
  // An unadmitted process still gets an entry, with an empty account id.
  const auto wxid = admitted_wxid(host.collector_snapshot(), whitelist, request.pid);
  if (!register_entry(shell, host, request, std::move(handle), start.collapsed, serial,
                      wxid.value_or(""))) {
    // The window stays open but unregistered; the label is blocked like any failed creation.
    fail_sidebar_creation(shell, request.label);
    return;
  }
  (void)shell.sidebars.end_claim(request.label);
  set_stage(shell, Stage::idle);
  host.announce(app, request.label, std::nullopt);
}

} // namespace shell
