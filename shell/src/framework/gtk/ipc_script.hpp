// The page side of the transport: the init script that defines `window.__HOST_IPC__` on pages of
// the app scheme, and the scripts that hand page-bound messages to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"

namespace framework::gtk {

inline constexpr std::string_view ipc_handler_name = "hostipc";
inline constexpr std::string_view app_origin_prefix = "app://localhost/";

// `token` is the page's secret; the script keeps it in its closure, never on `window`.
std::string ipc_init_script(std::string_view label, std::string_view token);
// Page-bound messages, in order, as few scripts as their size allows: one for a batch of small
// messages. Channel messages in a row for one channel are joined into one.
std::vector<std::string> delivery_scripts(const std::vector<PageMessage>& messages);

} // namespace framework::gtk
