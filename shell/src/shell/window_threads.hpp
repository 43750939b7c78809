// The pair of threads that create and follow the sidebar windows, linked by the creation channel.
#pragma once

#include "async/runtime_fwd.hpp"
#include "framework/framework.hpp"
#include "shell/sidebar_create_request.hpp"

namespace shell {

// One request at a time, in sending order, until the sending end is gone.
void sidebar_window_loop(const framework::App& app, CreationReceiver requests);
void start_window_threads(const framework::App& app, async::Runtime& runtime);

} // namespace shell
