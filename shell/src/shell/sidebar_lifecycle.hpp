// How a sidebar's work ends: its streams and pending requests, and the collector's work for its
// chat window. Quieting keeps the window and tells its page it has no service account; a full
// teardown also removes the entry and destroys the window; retiring ends entries the follow
// step has already removed.
#pragma once

#include <string_view>
#include <vector>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "shell/host_link.hpp"
#include "shell/sidebars.hpp"

namespace shell {

enum class Teardown { keep_entry, remove_entry };

// False, with nothing done, for an unknown label or a poisoned entries lock. The collector's
// cancel runs on `runtime`, unawaited; the window is destroyed later on the main thread.
bool teardown_sidebar(const framework::App& app, Sidebars& sidebars, std::string_view label,
                      Teardown depth, async::Runtime& runtime);

// The work ends and the page hears of no service account; the entry and the window stay.
void quiet_sidebar(const framework::App& app, Sidebars& sidebars, std::string_view label,
                   async::Runtime& runtime);

// Ends the work and the windows of entries that are gone already.
void retire_sidebars(const framework::App& app, Sidebars& sidebars, HostLink& host,
                     const std::vector<SidebarTarget>& retired, async::Runtime& runtime);

// The window goes later, on the main thread; nothing when it is gone by then.
void destroy_sidebar_window(const framework::App& app, std::string_view label);

} // namespace shell
