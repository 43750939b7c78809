/*
 * Applies position and visibility changes to this process's own GTK windows through GTK itself.
 * Positions and sizes are converted from physical pixels to GTK's logical units with the widget's
 * scale factor. Stacking changes go straight to Xlib, inside a TrappedDisplay scope that traps X
 * errors. Both entry points first resolve the handle to a GtkWindow and return false when it is
 * not one.
 */
#include "win/x11/gtk_windows.hpp"

#include <algorithm>
#include <cmath>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include "win/x11/xlib_tools.hpp"

namespace win::x11 {
namespace {

// Returns null when the default display is not X11, when the XID has no GdkWindow in this process,
// or when that window's user data is not a GtkWindow.
GtkWindow* gtk_window_of(Handle window) {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return nullptr;
  }
  GdkWindow* native = gdk_x11_window_lookup_for_display(display, static_cast<::Window>(window));
  if (native == nullptr) {
    return nullptr;
  }
  gpointer widget = nullptr;
  gdk_window_get_user_data(native, &widget);
  return widget != nullptr && GTK_IS_WINDOW(widget) ? GTK_WINDOW(widget) : nullptr;
}

// Rounds to the nearest logical pixel, halves away from zero; for example 301 at scale 2 gives
// 151, and -301 gives -151.
int logical(std::int32_t physical, int scale) {
  return static_cast<int>(std::lround(static_cast<double>(physical) / scale));
}

// GDK's connection, with its errors trapped: a sibling may vanish between the decision and the
// request.
class TrappedDisplay {
public:
  // Pushes the error trap on construction; the destructor flushes the queued requests before
  // releasing the trap, so they are sent while errors are still ignored.
  explicit TrappedDisplay(GtkWindow* window)
      : display_(gtk_widget_get_display(GTK_WIDGET(window))) {
    gdk_x11_display_error_trap_push(display_);
  }
  ~TrappedDisplay() {
    gdk_display_flush(display_);
    gdk_x11_display_error_trap_pop_ignored(display_);
  }
  TrappedDisplay(const TrappedDisplay&) = delete;
  TrappedDisplay& operator=(const TrappedDisplay&) = delete;
  Display* xlib() const { return gdk_x11_display_get_xdisplay(display_); }

private:
  GdkDisplay* display_;
};

// The top-level window directly above the window's own, when it is one of the root's children.
std::optional<::Window> window_above(Display* display, ::Window window) {
  const auto stack = children(display, DefaultRootWindow(display));
  if (!stack) {
    return std::nullopt;
  }
  const auto at = std::find(stack->begin(), stack->end(), window);
  if (at == stack->end() || std::next(at) == stack->end()) {
    return std::nullopt;
  }
  return *std::next(at);
}

} // namespace

bool place_gtk_window(const PositionChange& change) {
  GtkWindow* window = gtk_window_of(change.window);
  if (window == nullptr) {
    return false;
  }
  // The scale is clamped to at least 1, which keeps logical from dividing by zero.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(window)));
  if ((change.flags & pos::no_move) == 0) {
    gtk_window_move(window, logical(change.x, scale), logical(change.y, scale));
  }
  if ((change.flags & pos::no_size) == 0) {
    // Each size is kept at least 1 logical pixel, so a tiny physical size can never round down to
    // 0.
    gtk_window_resize(window, std::max(1, logical(change.width, scale)),
                      std::max(1, logical(change.height, scale)));
  }
  if ((change.flags & pos::no_z_order) == 0) {
    // The trap covers only the restack, which is the only step here that names a sibling that may
    // already be gone.
    const TrappedDisplay display(window);
    restack(display.xlib(), static_cast<::Window>(change.window),
            change.insert_after ? std::optional(static_cast<::Window>(*change.insert_after))
                                : std::nullopt);
  }
  return true;
}

bool show_gtk_window(Handle handle, ShowCommand command) {
  GtkWindow* window = gtk_window_of(handle);
  if (window == nullptr) {
    return false;
  }
  // Hiding goes through GTK at once, with no stacking work.
  if (command == ShowCommand::hide) {
    gtk_widget_hide(GTK_WIDGET(window));
    return true;
  }
  // An already visible window is left alone, so its stacking is not disturbed.
  if (gtk_widget_get_visible(GTK_WIDGET(window))) {
    return true;
  }
  // GTK raises a window as it maps it; showing keeps the stacking, so the window goes back
  // below the one that was above it.
  const TrappedDisplay display(window);
  const auto xid = static_cast<::Window>(handle);
  // The sibling to return under is looked up only when no window manager is running; with one, no
  // lookup or restack follows.
  const auto above =
      window_manager_running(display.xlib()) ? std::nullopt : window_above(display.xlib(), xid);
  // Mapping without focus keeps showing from activating the window.
  gtk_window_set_focus_on_map(window, FALSE);
  gtk_widget_show(GTK_WIDGET(window));
  if (above) {
    XWindowChanges changes{};
    changes.sibling = *above;
    changes.stack_mode = Below;
    // Stacking directly below the recorded sibling puts the window back in the place it had before
    // GTK raised it.
    XConfigureWindow(display.xlib(), xid, CWSibling | CWStackMode, &changes);
  }
  return true;
}

} // namespace win::x11
