// How the supervisor writes to its standard error: only what its output takes within a moment. A
// terminal whose output is suspended (Ctrl+S) or a pipe that nobody empties would otherwise hold
// the writer, and with it the restarts, until someone noticed.
#pragma once

#include <cstddef>
#include <string_view>

namespace supervisor {

// Writes `text` to standard error in pieces that end at line ends where they can, each only when
// the output takes it within a moment; stops at the first that it does not take in time, or that
// fails (a closed reader, a file at its size limit). Returns how much was written.
std::size_t write_with_patience(std::string_view text);

// Writes `text` so; false when the output did not take all of it, and the rest is dropped.
bool note(std::string_view text);

} // namespace supervisor
