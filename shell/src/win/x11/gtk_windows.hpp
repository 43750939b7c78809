// The shell's own windows are GTK windows: changes to them are made on the GTK main thread and
// through GTK, which would otherwise undo a change it did not make (a window mapped behind its
// back is unmapped again).
#pragma once

#include <cstdint>
#include <optional>

#include "win/window_system.hpp"

namespace win::x11 {

struct PositionChange {
  Handle window = 0;
  std::optional<Handle> insert_after;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t flags = 0;
};

// Main thread. False when the window is not one of this process's GTK windows (nothing done).
bool place_gtk_window(const PositionChange& change);
bool show_gtk_window(Handle window, ShowCommand command);

} // namespace win::x11
