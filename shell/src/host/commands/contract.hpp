// The host contract as the shell answers it to the page's probe.
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace host {

// The shell's own commands; part of the program, not read from the contract document.
inline constexpr std::array<std::string_view, 9> host_commands = {
    "host_info",   "toolbar_emit",      "cred_set",          "cred_clear",  "http_request",
    "http_stream", "http_stream_abort", "local_chat_recent", "sidebar_drag"};

// {"commands", "crateVersion", "hostEvent"} for the given contract document text.
nlohmann::json host_info(std::string_view contract_text);
// The same for the embedded document.
nlohmann::json host_info();

} // namespace host
