// The collector's "binding.changed": the sidebar of that chat process is re-announced with its
// account, quieted and re-announced when the account changed, or torn down when no longer admitted.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace host {

void handle_binding_changed(const framework::App& app, async::Runtime& runtime,
                            const nlohmann::json& payload);

} // namespace host
