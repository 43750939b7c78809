// "toolbar.init", the host's self-description to a sidebar page, sent as a host event.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.hpp"
#include "host/state.hpp"
#include "records/host_event.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"

namespace host {

// "<pid>-<ms since 1970>", made once per process on first use.
const std::string& host_boot_id();

// The poisoned-lock text when the sidebar entries' lock is poisoned; nothing is sent then.
std::expected<void, std::string> emit_toolbar_init(const framework::App& app,
                                                   shell::ShellState& shell, const HostState& host,
                                                   const shell::Options& options,
                                                   std::string_view label,
                                                   std::optional<std::string_view> service_wxid);

// Both do nothing when the label has no page; errors are dropped.
void send_init_to_window(const framework::App& app, std::string_view label);
void send_init_with_service_id(const framework::App& app, std::string_view label,
                               std::string_view service_wxid);

} // namespace host
