// The page's raw message as the window takes it: a head line of JSON with the page's secret
// ("token") and the id its answer goes to ("id"), then the command and its arguments as one JSON
// object ({"cmd": name, "args": value}).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.hpp"

namespace framework::gtk {

// The answer to a message whose command and arguments cannot be read.
inline constexpr std::string_view unreadable_request_text =
    "invalid args: the command and its arguments are not readable JSON";

struct PageCall {
  std::string command;
  Json args; // an empty object when the message has none
};

struct PageRequest {
  std::uint64_t answer_id = 0;
  // Nothing when the command and its arguments cannot be read.
  std::optional<PageCall> call;
};

// Nothing when the head does not prove `token` or name an answer id: such a message goes
// unanswered.
std::optional<PageRequest> read_page_request(std::string_view text, std::string_view token);

} // namespace framework::gtk
