// How the supervisor tells a shell that it starts it again after the one before it died: its
// pages then start anew in windows that showed pages before, in the shell that died.
#pragma once

namespace supervisor {

// Set to "1" in the environment of a shell started again; absent from a first start. The shell
// takes it out of its own environment as it starts.
inline constexpr const char* restarted_variable = "VORNIK_SIDEBAR_RESTARTED";

} // namespace supervisor
