// How a stalled shell ends: it waits while the installer holds its mutex, writes its final stall
// record, holds for a while unless told not to, and ends the process.
#pragma once

#include <string_view>

#include "shell/stall_world.hpp"

namespace shell {

// Ends through `world.end_process`: 0 when the final record was written, 1 when not.
void stall_exit(const WatchdogWorld& world, std::string_view stage, std::string_view reason,
                std::string_view detail);

// `written`: whether the final record has been written already; it is retried while holding.
void stall_hold_exit(const WatchdogWorld& world, std::string_view stage, std::string_view reason,
                     std::string_view detail, bool written);

} // namespace shell
