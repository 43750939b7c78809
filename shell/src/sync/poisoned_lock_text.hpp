#pragma once

#include <string_view>

namespace concurrency {

// The error with which a command that changes shared state ends when it finds a lock whose
// holder failed while holding it.
inline constexpr std::string_view poisoned_lock_text = "poisoned lock: another task failed inside";

} // namespace concurrency
