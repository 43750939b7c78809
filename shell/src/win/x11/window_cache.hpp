// What the window system reads of the desktop, kept current by the server's structure and
// property events rather than asked again on every call: the root's children in stacking order
// with their geometry and map state, the properties read so far of the windows it watches (the
// root, its children, the window manager's clients), the processes the server knows behind them,
// and the monitors. The caller serialises every call with the connection's other users.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <X11/Xlib.h>

#include "win/window_system.hpp"
#include "win/x11/xlib_tools.hpp"

namespace win::x11 {

struct TopLevel {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  int border = 0;
  bool mapped = false;
};

class WindowCache {
public:
  // Takes its first picture of the desktop with the server grabbed, so that no change falls
  // between the picture and the events that follow it.
  WindowCache(Display* display, ::Window root);
  WindowCache(const WindowCache&) = delete;
  WindowCache& operator=(const WindowCache&) = delete;

  // Takes in the events that arrived: read from the connection when `read` is set, else only
  // those that earlier replies brought along.
  void refresh(bool read);

  // The root's children, bottom of the stacking order first.
  const std::vector<::Window>& stack() const { return stack_; }
  const TopLevel* top_level(::Window window) const;
  // Known to exist: a root child or a watched client.
  bool known(::Window window) const;
  // Whether a watched client is mapped (inside a frame that may not be); nothing for others.
  std::optional<bool> client_mapped(::Window window) const;
  // Cached for watched windows; read from the server for any other.
  std::optional<Property> property(::Window window, Atom name, Atom type);
  std::optional<std::vector<unsigned long>> long_property(::Window window, const char* name,
                                                          Atom type);
  // The client inside a root child: the window that carries WM_STATE, else the child itself.
  ::Window client_of(::Window frame);
  // The window manager's clients, bottom of its stacking order first; nothing without a window
  // manager that lists them. Listed clients are watched from then on.
  std::optional<std::vector<::Window>> client_stack();
  // The process of the client that created the window, as the server knows it; 0 when unknown.
  // Asked for every watched window not yet known in one request.
  std::uint32_t server_pid(::Window window);
  // The root's child that holds the input focus; asked again only after focus events.
  std::optional<::Window> focused_top_level();
  // Outer rectangles of the monitors (the screen when there are none).
  const std::vector<Rect>& monitors();
  // Counts the windows that went away: answers kept per process hold until it changes.
  std::uint64_t departures() const { return departures_; }

private:
  void handle(const XEvent& event);
  void add_top_level(::Window window, const TopLevel& top_level);
  void raise_above(::Window window, ::Window sibling);
  void forget_top_level(::Window window);
  void forget(::Window window);
  void watch_client(::Window window);
  bool window_manager_alive();

  Display* display_;
  ::Window root_;
  int randr_event_base_ = -1;
  bool has_xres_ = false;
  XID client_id_mask_ = 0;
  std::vector<::Window> stack_;
  std::unordered_map<::Window, TopLevel> top_levels_;
  // Watched clients and whether each is mapped.
  std::unordered_map<::Window, bool> clients_;
  std::unordered_map<::Window, std::map<std::pair<Atom, Atom>, std::optional<Property>>>
      properties_;
  std::unordered_map<::Window, ::Window> client_of_;
  std::unordered_map<::Window, std::uint32_t> server_pids_;
  std::optional<std::vector<Rect>> monitors_;
  bool focus_changed_ = true;
  std::optional<::Window> focused_top_level_;
  std::uint64_t departures_ = 0;
};

} // namespace win::x11
