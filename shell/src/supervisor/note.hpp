// How the supervisor writes to its standard error: only what its output takes within a moment. A
// terminal whose output is suspended (Ctrl+S) or a pipe that nobody empties would otherwise hold
// the writer, and with it the restarts, until someone noticed.
#pragma once

#include <string_view>

namespace supervisor {

// Writes `text` to standard error; false when the output did not take all of it in time, or
// failed (a closed reader, a file at its size limit), and the rest is dropped.
bool note(std::string_view text);

} // namespace supervisor
