// What the shell tells a sidebar page on its own initiative: host events, each a small envelope
// emitted as "toolbar:host" to one page, and "toolbar.init", the host's self-description.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/framework.hpp"
#include "host/state.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "sync/clock.hpp"

namespace host {

inline constexpr std::string_view host_event_name = "toolbar:host";

nlohmann::json host_event_envelope(std::string_view type, const nlohmann::json& payload,
                                   concurrency::WallTime now);

// The framework's error as text when the page did not take it.
std::optional<std::string>
emit_host_event(const framework::App& app, std::string_view label, std::string_view type,
                const nlohmann::json& payload,
                const concurrency::Clock& clock = concurrency::real_clock());

// "<pid>-<ms since 1970>", made once per process on first use.
const std::string& host_boot_id();

// The poisoned-lock text when the sidebar entries' lock is poisoned; nothing is sent then.
std::optional<std::string> emit_toolbar_init(const framework::App& app, shell::ShellState& shell,
                                             const HostState& host, const shell::Options& options,
                                             std::string_view label,
                                             std::optional<std::string_view> service_wxid);

// Both do nothing when the label has no page; errors are dropped.
void send_init_to_window(const framework::App& app, std::string_view label);
void send_init_with_service_id(const framework::App& app, std::string_view label,
                               std::string_view service_wxid);

} // namespace host
