// The page's events: one `toolbar_emit` call per event the sidebar page reports (ready, log-in and
// log-out, expiry, collapse, links, upgrade, performance samples, draft and media requests and
// their cancellation). The command never waits on the collector: its requests run as tasks of
// their own, and their outcomes reach the page later as host events.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "framework/framework.hpp"
#include "host/state.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"

namespace host {

// The page's payload object with "hwnd" and "pid" set; a payload of another kind gives only these.
nlohmann::json build_forward_body(shell::WindowHandle hwnd, std::uint32_t pid,
                                  const nlohmann::json& payload);

// Runs the event of `envelope` ({"type", "payload"}) for the calling window. Unknown types and
// malformed events are ignored. An error text only when "toolbar.init" or "toolbar.collapsed"
// could not be sent, or a lock of the shell state was found poisoned during a collapse.
// Its collector requests and credential exchanges run on `runtime`, unawaited. A page that is
// not its window's first, or that of a shell started again (`reloaded_page`), is also sent its
// window's recognition when ready.
std::expected<void, std::string> toolbar_emit(const framework::Window& window, bool reloaded_page,
                                              const framework::App& app, async::Runtime& runtime,
                                              shell::ShellState& shell, HostState& host,
                                              const shell::Options& options,
                                              const nlohmann::json& envelope);

} // namespace host
