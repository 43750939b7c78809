/*
 * Helpers that drive the X server and GTK directly for the tests, on their own Xlib connection,
 * separate from the window system's. The display opens on first use and is shared by every helper,
 * and each helper that changes the server ends with XSync, so the change has been handled before
 * it returns. post_to_main_loop queues work as GLib idle sources, and run_main_loop drains them
 * and then round-trips to the server so the requests they made are applied.
 */
#include "x_server.hpp"

#include <chrono>
#include <memory>
#include <thread>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace win_test {
namespace {

Display* test_display() {
  // Opened once, from the DISPLAY environment variable, and kept for the whole process.
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

using Work = std::function<void()>;

gboolean run_work(gpointer data) {
  (*static_cast<Work*>(data))();
  // Runs the work once; returning G_SOURCE_REMOVE drops the source, which then calls drop_work.
  return G_SOURCE_REMOVE;
}

void drop_work(gpointer data) {
  // The temporary unique_ptr deletes the Work at the end of the statement, balancing the release
  // in post_to_main_loop.
  std::unique_ptr<Work>(static_cast<Work*>(data));
}

} // namespace

std::vector<std::int64_t> root_stack() {
  Display* display = test_display();
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<std::int64_t> stack;
  // XQueryTree reports children bottom first and returns 0 on failure, which leaves the stack
  // empty.
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &list, &count) != 0) {
    stack.assign(list, list + count);
    XFree(list);
  }
  return stack;
}

bool is_mapped(std::int64_t window) {
  XWindowAttributes attributes;
  // IsViewable needs the window and all its ancestors mapped. A failed attribute lookup also
  // counts as not mapped.
  return XGetWindowAttributes(test_display(), static_cast<Window>(window), &attributes) != 0 &&
         attributes.map_state == IsViewable;
}

void focus(std::int64_t window) {
  // XSync so that a foreground query right after sees the new focus.
  XSetInputFocus(test_display(), static_cast<Window>(window), RevertToNone, CurrentTime);
  XSync(test_display(), False);
}

std::int64_t new_plain_window(int x, int y, int width, int height) {
  Display* display = test_display();
  const auto window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, 0, 0xffffff);
  XMapWindow(display, window);
  XSync(display, False);
  return static_cast<std::int64_t>(window);
}

void set_cardinal_property(std::int64_t window, const char* name, unsigned long value) {
  Display* display = test_display();
  XChangeProperty(display, static_cast<Window>(window), XInternAtom(display, name, False),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&value), 1);
  XSync(display, False);
}

void destroy_window(std::int64_t window) {
  XDestroyWindow(test_display(), static_cast<Window>(window));
  XSync(test_display(), False);
}

void run_main_loop() {
  // Non-blocking iterations, repeated until one dispatches nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (GdkDisplay* display = gdk_display_get_default()) {
    // Waits until the server has handled GTK's own requests.
    gdk_display_sync(display);
  }
  // The window system's own connection flushes its requests; a round trip on another
  // connection happens after the server has handled them.
  XSync(test_display(), False);
}

bool post_to_main_loop(std::function<void()> work) {
  // Ownership of the Work passes to GLib. drop_work frees it whether or not it ran.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_work, std::make_unique<Work>(std::move(work)).release(),
                  drop_work);
  return true;
}

std::int64_t new_gtk_window(int width, int height) {
  // GTK is initialised only once; when it fails, every call returns 0.
  static const bool started = gtk_init_check(nullptr, nullptr);
  if (!started) {
    return 0;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_window_move(GTK_WINDOW(window), 120, 120);
  // Realizing creates the X window without showing it, so it has an XID while staying hidden.
  gtk_widget_realize(window);
  run_main_loop();
  return static_cast<std::int64_t>(gdk_x11_window_get_xid(gtk_widget_get_window(window)));
}

bool gtk_window_shown(std::int64_t window) {
  // GDK knows only this process's windows; for others the lookup is null and the result is false.
  GdkWindow* native =
      gdk_x11_window_lookup_for_display(gdk_display_get_default(), static_cast<Window>(window));
  gpointer widget = nullptr;
  if (native != nullptr) {
    gdk_window_get_user_data(native, &widget);
  }
  return widget != nullptr && gtk_widget_get_visible(GTK_WIDGET(widget));
}

void pause_briefly() {
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace win_test
