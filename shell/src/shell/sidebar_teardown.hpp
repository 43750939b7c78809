// Ending a sidebar's work: its streams and pending requests, and the collector's work for its chat
// window; a full teardown also removes the entry and destroys the window.
#pragma once

#include <string_view>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace shell {

enum class Teardown { keep_entry, remove_entry };

// False, with nothing done, for an unknown label or a poisoned entries lock. The collector's
// cancel runs on `runtime`, unawaited; the window is destroyed later on the main thread.
bool teardown_sidebar(const framework::App& app, ShellState& shell, std::string_view label,
                      Teardown depth, async::Runtime& runtime);

// The window goes later, on the main thread; nothing when it is gone by then.
void destroy_sidebar_window(const framework::App& app, std::string_view label);

} // namespace shell
