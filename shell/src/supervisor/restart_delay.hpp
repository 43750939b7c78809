// How long the supervisor waits before it starts the shell again: a second after a shell that
// lived a while, and twice as long after each one that died soon after its start, so that a shell
// that cannot start costs a start a minute at most.
#pragma once

#include <chrono>

namespace supervisor {

using std::chrono::milliseconds;

// A shell that lived this long was not in a crash loop.
inline constexpr milliseconds steady_life{60'000};
inline constexpr milliseconds first_delay{1'000};
inline constexpr milliseconds longest_delay{60'000};

// The wait before the next start, after a shell that lived `lived` and the wait before it
// (`previous`, zero before the first restart).
milliseconds restart_delay(milliseconds previous, milliseconds lived);

} // namespace supervisor
