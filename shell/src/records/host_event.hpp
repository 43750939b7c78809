// A host event: a small envelope that the shell emits as "toolbar:host" to one sidebar page on
// its own initiative. The collector link and the sidebars both send them.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "framework/framework.hpp"
#include "sync/clock.hpp"

namespace records {

inline constexpr std::string_view host_event_name = "toolbar:host";

nlohmann::json host_event_envelope(std::string_view type, const nlohmann::json& payload,
                                   concurrency::WallTime now);

// The framework's error as text when the page did not take it.
std::expected<void, std::string>
emit_host_event(const framework::App& app, std::string_view label, std::string_view type,
                const nlohmann::json& payload,
                const concurrency::Clock& clock = concurrency::real_clock());

} // namespace records
