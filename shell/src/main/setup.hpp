// The set-up hook: runs once on the main thread when the event loop starts, and starts the
// process's threads; their collector requests and teardowns run on `runtime`.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "async/runtime_fwd.hpp"
#include "framework/framework.hpp"
#include "sync/clock.hpp"

namespace startup {

void setup_hook(framework::App& app, async::Runtime& runtime);

// Milliseconds since 1970 of the process creation time; `now` when it is unknown or at 1970.
std::uint64_t process_boot_ms_from(std::optional<concurrency::WallTime> creation,
                                   concurrency::WallTime now);

} // namespace startup
