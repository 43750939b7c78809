// Starting a helper program with an argument vector, never through a command interpreter.
#pragma once

#include <string>
#include <vector>

namespace win::x11 {

// Starts `argv[0]` (found on PATH) with `argv` and reaps it when it ends; false when it could not
// be started.
bool spawn_detached(const std::vector<std::string>& argv);

} // namespace win::x11
