/*
 * Tears down a sidebar directly over the shell's entries map. Under the entries lock it copies the
 * chat window and pid; for a full teardown it also erases the entry and advances the generation.
 * Outside the lock it ends page work and cancels collector work. When removing, it also sends an
 * empty service id and destroys the window.
 */
#include "shell/sidebar_teardown.hpp"

#include "host/collector_tasks.hpp"
#include "host/host_events.hpp"
#include "host/state.hpp"

#include <string>

namespace shell {

void destroy_sidebar_window(const framework::App& app, std::string_view label) {
  // Posted, not waited for: the caller may be a thread the main loop waits on.
  app.run_on_main([app, label = std::string(label)] {
    if (const auto window = app.window(label)) {
      (void)window->destroy();
    }
  });
}

bool teardown_sidebar(const framework::App& app, ShellState& shell, std::string_view label,
                      Teardown depth, async::Runtime& runtime) {
  WindowHandle target_hwnd = 0;
  std::uint32_t pid = 0;
  {
    auto entries = shell.entries.lock();
    if (entries.poisoned()) {
      return false;
    }
    const auto found = entries->find(label);
    if (found == entries->end()) {
      return false;
    }
    // These are copied under the lock, so the work below runs without holding it.
    target_hwnd = found->second.target_hwnd.value_or(0);
    pid = found->second.pid.value_or(0);
    if (depth == Teardown::remove_entry) {
      entries->erase(found);
      shell.next_generation();
    }
  }
  app.state<host::HostState>()->cancel_window_work(label);
  // Zero stands for a missing handle or pid, and then no cancel is sent.
  if (target_hwnd > 0 && pid != 0) {
    host::spawn_cancel_request(app, runtime, target_hwnd, pid);
  }
  if (depth == Teardown::remove_entry) {
    host::send_init_with_service_id(app, label, "");
    destroy_sidebar_window(app, label);
  }
  return true;
}

} // namespace shell
