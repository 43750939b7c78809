#pragma once

#include "async/async.hpp"

namespace async {

// The process's one runtime for commands and short background tasks, started on first use.
Runtime& shared_runtime();

} // namespace async
