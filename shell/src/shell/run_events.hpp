// The handlers the shell gives the framework for run events and sidebar window events.
#pragma once

#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace shell {

// Keeps the program alive when its last window closes; a destroyed window's streams and pending
// collector requests end with it.
void on_run_event(framework::App& app, framework::RunEvent& event);

// Notes the user's resizing of a sidebar for the follow pass; the latest resize wins.
void on_window_event(ShellState& state, const std::string& label,
                     const framework::WindowEvent& event);

} // namespace shell
