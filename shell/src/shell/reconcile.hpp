// Brings the sidebar entries into line with the chat windows on screen and the collector's
// bindings: asks for new sidebars, follows, loses and expires entries, tears down the ones no
// longer admitted. Teardowns ask the collector to stop its work by tasks on `runtime`.
#pragma once

#include "async/runtime_fwd.hpp"
#include "framework/framework.hpp"
#include "shell/host_link.hpp"
#include "shell/sidebar_create_request.hpp"
#include "shell/state.hpp"
#include "sync/clock.hpp"

namespace shell {

void reconcile_sidebars(const framework::App& app, ShellState& shell, HostLink& host,
                        async::Runtime& runtime, concurrency::MonotonicTime now,
                        CreationSender& creations);

} // namespace shell
