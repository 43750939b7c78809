#include "shell/run_events.hpp"

#include "shell/host_link.hpp"

namespace shell {

void on_run_event(framework::App& app, framework::RunEvent& event) {
  if (event.kind == framework::RunEvent::Kind::exit_requested && !event.exit_code) {
    event.prevent_exit();
  }
  if (event.kind == framework::RunEvent::Kind::window_destroyed) {
    app.state<HostLink>()->end_page_work(event.label);
    // A window closed from outside leaves no entry behind, so its chat window can get a new
    // sidebar.
    (void)app.state<ShellState>()->sidebars.forget(event.label);
  }
}

void on_window_event(ShellState& state, const std::string& label,
                     const framework::WindowEvent& event) {
  if (event.kind != framework::WindowEvent::Kind::resized) {
    return;
  }
  // A poisoned lock does not stop the store.
  auto last_resize = state.last_resize.lock();
  *last_resize = LastResize{.label = label, .width = event.size.width};
}

} // namespace shell
