#pragma once

#include <cstddef>
#include <functional>

namespace concurrency {

// Runs `work` on a new thread with a stack of `stack_bytes` and waits for it to end. False when
// the thread could not be created.
bool run_on_big_stack(std::size_t stack_bytes, std::function<void()> work);

} // namespace concurrency
