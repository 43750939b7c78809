/*
 * Builds the shell state on one clock and steps its creation serial under the serial's lock.
 */
#include "shell/state.hpp"

#include <utility>

#include "sync/saturating_counter.hpp"

namespace shell {

ShellState::ShellState(ToolbarPrefs initial_prefs, const concurrency::Clock& clock)
    : sidebars(clock), prefs(std::move(initial_prefs)), clock_(clock) {}

std::uint64_t ShellState::next_seq() {
  return concurrency::step_saturating(serial);
}

} // namespace shell
