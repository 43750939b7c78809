// Facts about this process that the operating system keeps.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace win {

// When this process was created, or nothing when the system cannot tell.
std::optional<std::chrono::system_clock::time_point> process_creation_time();

std::uint32_t current_process_id();

} // namespace win
