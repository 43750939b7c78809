// The page side of the transport: the init script that defines `window.__HOST_IPC__` on pages of
// the app scheme, whose `__deliver` takes the shell's batches of page-bound messages.
#pragma once

#include <string>
#include <string_view>

namespace framework::gtk {

inline constexpr std::string_view ipc_handler_name = "hostipc";
inline constexpr std::string_view app_origin_prefix = "app://localhost/";

// `token` is the page's secret; the script keeps it in its closure, never on `window`.
std::string ipc_init_script(std::string_view label, std::string_view token);

} // namespace framework::gtk
