// What the tests ask the X server and GTK directly (kept apart: Xlib's macros clash with
// GoogleTest).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace win_test {

// The root's children, bottom of the stacking order first.
std::vector<std::int64_t> root_stack();
bool is_mapped(std::int64_t window);
void focus(std::int64_t window);
// A plain mapped top-level window of this process that does not name its process.
std::int64_t new_plain_window(int x, int y, int width, int height);
void set_cardinal_property(std::int64_t window, const char* name, unsigned long value);
void destroy_window(std::int64_t window);
// Runs what is waiting on the default GLib main context, and the X requests it made.
void run_main_loop();
// Queues `work` on the default GLib main context, as the shell's framework does with the window
// system's changes; `run_main_loop` runs it.
bool post_to_main_loop(std::function<void()> work);
// A hidden, undecorated GTK window like the shell's sidebars; 0 when GTK cannot start.
std::int64_t new_gtk_window(int width, int height);
bool gtk_window_shown(std::int64_t window);
// Lets the X server and the other processes move on (10 ms).
void pause_briefly();

} // namespace win_test

namespace win_test {

// Runs the main loop until `condition` holds, for at most five seconds.
template <class Condition> bool eventually(Condition condition) {
  for (int round = 0; round < 500; ++round) {
    run_main_loop();
    if (condition()) {
      return true;
    }
    pause_briefly();
  }
  return false;
}

} // namespace win_test
