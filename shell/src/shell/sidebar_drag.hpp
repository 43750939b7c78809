// The page command through which the injected edge-drag script resizes a sidebar.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace shell {

inline constexpr std::uint32_t reset_height_fallback = 200;

// "start" enters the system's resize loop from the sidebar's outer edge; "reset" sets the shared
// width back to its default. Answers an error text only for a poisoned lock or a failed window
// request.
std::expected<void, std::string> sidebar_drag(const framework::Window& window, ShellState& state,
                                              std::string_view phase,
                                              std::optional<std::string_view> edge);

} // namespace shell
