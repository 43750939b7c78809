/*
 * Finds the sidebar window by label and sets its smallest and largest inner size. While collapsed,
 * both limits are the same square derived from the window's DPI, so the window cannot be resized;
 * while expanded, the limits are fixed physical bounds.
 */
#include "shell/size_limits.hpp"

#include "shell/dock_layout.hpp"
#include "win/window_system.hpp"

namespace shell {

namespace {

// Physical pixels that are not scaled by DPI, unlike the collapsed square.
constexpr framework::PhysicalSize expanded_min{340, 200};
constexpr framework::PhysicalSize expanded_max{560, 3000};

std::uint32_t window_dpi(const framework::App& app, const framework::Window& window) {
  const auto handle = window.native_handle();
  // A window without a native handle gives DPI 0, which is passed on to collapsed_square
  // unchanged.
  return handle ? app.state<win::WindowSystem>()->dpi_for_window(*handle) : 0;
}

} // namespace

void apply_size_limits(const framework::App& app, std::string_view label, bool collapsed) {
  const auto window = app.window(label);
  if (!window) {
    return;
  }
  if (collapsed) {
    // Never below 1, so the cast keeps the value.
    const auto side = static_cast<std::uint32_t>(collapsed_square(window_dpi(app, *window)));
    const framework::PhysicalSize square{side, side};
    (void)window->set_size_limits(square, square);
  } else {
    (void)window->set_size_limits(expanded_min, expanded_max);
  }
}

} // namespace shell
