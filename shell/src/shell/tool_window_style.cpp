/*
 * Forces a window's extended style to tool-window, writing only when the bits differ.
 */
#include "shell/tool_window_style.hpp"

namespace shell {

void ensure_tool_window_style(win::WindowSystem& system, win::Handle window) {
  const auto style = system.window_ex_style(window);
  if (!style) {
    return;
  }
  const auto wanted = (*style & ~win::ex_style::app_window) | win::ex_style::tool_window;
  // Already right, so both the style write and the frame refresh are skipped.
  if (wanted == *style) {
    return;
  }
  (void)system.set_window_ex_style(window, wanted);
  // A new extended style shows on the frame only after a frame-changed repositioning; these flags
  // keep size, place, order and activation.
  constexpr auto refresh_frame = win::pos::no_size | win::pos::no_move | win::pos::no_z_order |
                                 win::pos::no_activate | win::pos::frame_changed |
                                 win::pos::no_owner_z_order | win::pos::async_window_pos;
  (void)system.set_window_pos(window, std::nullopt, 0, 0, 0, 0, refresh_frame);
}

} // namespace shell
