// The collector's "binding.changed": the sidebar of that chat process is re-announced with its
// account, quieted and re-announced when the account changed, or torn down when no longer admitted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace host {

struct Rebound {
  std::string label;
  std::string previous_wxid;
};

// The first entry in label order of process `pid` gives up its account and takes `wxid` when
// admitted (else keeps none); nothing for no such entry or a poisoned lock.
std::optional<Rebound> rebind_sidebar_entry(shell::ShellState& shell, std::uint32_t pid,
                                            bool admitted, const std::string& wxid);

// Cancels the window's work and tells its page it has no service account; the window stays.
void quiet_sidebar(const framework::App& app, shell::ShellState& shell, std::string_view label,
                   async::Runtime& runtime);

void handle_binding_changed(const framework::App& app, async::Runtime& runtime,
                            const nlohmann::json& payload);

} // namespace host
