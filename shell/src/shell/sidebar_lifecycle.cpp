/*
 * Ends sidebar work at three depths that share end_work. teardown_sidebar looks up or removes an
 * entry and ends its work. quiet_sidebar keeps the entry and announces an empty account.
 * retire_sidebars ends the work of entries already removed and advances the generation. Window
 * destruction is posted to the main thread.
 */
#include "shell/sidebar_lifecycle.hpp"

#include <string>

namespace shell {

namespace {

// The page's streams and pending requests, then the collector's work for the chat window.
void end_work(const framework::App& app, HostLink& host, const SidebarTarget& sidebar,
              async::Runtime& runtime) {
  host.end_page_work(sidebar.label);
  // Collector work is cancelled only when there is both a positive window handle and a non-zero
  // pid; 0 means the entry has none.
  if (sidebar.target_hwnd > 0 && sidebar.pid != 0) {
    host.cancel_collector_work(app, runtime, sidebar.target_hwnd, sidebar.pid);
  }
}

} // namespace

void destroy_sidebar_window(const framework::App& app, std::string_view label) {
  // Posted, not waited for: the caller may be a thread the main loop waits on.
  app.run_on_main([app, label = std::string(label)] {
    if (const auto window = app.window(label)) {
      (void)window->destroy();
    }
  });
}

bool teardown_sidebar(const framework::App& app, Sidebars& sidebars, std::string_view label,
                      Teardown depth, async::Runtime& runtime) {
  // remove hands back the removed entry's target, while keep_entry only reads it.
  const auto found =
      depth == Teardown::remove_entry ? sidebars.remove(label) : sidebars.target(label);
  if (!found || !*found) {
    return false;
  }
  const auto host = app.state<HostLink>();
  end_work(app, *host, **found, runtime);
  if (depth == Teardown::remove_entry) {
    host->announce(app, label, "");
    destroy_sidebar_window(app, label);
  }
  return true;
}

void quiet_sidebar(const framework::App& app, Sidebars& sidebars, std::string_view label,
                   async::Runtime& runtime) {
  if (teardown_sidebar(app, sidebars, label, Teardown::keep_entry, runtime)) {
    app.state<HostLink>()->announce(app, label, "");
  }
}

void retire_sidebars(const framework::App& app, Sidebars& sidebars, HostLink& host,
                     const std::vector<SidebarTarget>& retired, async::Runtime& runtime) {
  for (const auto& sidebar : retired) {
    end_work(app, host, sidebar, runtime);
    destroy_sidebar_window(app, sidebar.label);
  }
  if (!retired.empty()) {
    // The generation advances once per non-empty batch, not once per sidebar.
    sidebars.next_generation();
  }
}

} // namespace shell
