/*
 * Doubles the restart wait after each short life (1000, 2000, 4000 ms, capped); a long life resets
 * it.
 */
#include "supervisor/restart_delay.hpp"

#include <algorithm>

namespace supervisor {

milliseconds restart_delay(milliseconds previous, milliseconds lived) {
  if (lived >= steady_life || previous < first_delay) {
    return first_delay;
  }
  return std::min(previous * 2, longest_delay);
}

} // namespace supervisor
