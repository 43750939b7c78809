/*
 * Keeps a client-side mirror of the X server's root children: their geometry, mapped state and
 * bottom-to-top stacking order, plus cached properties, frame-to-client answers, process ids,
 * focus and monitor areas. The constructor subscribes to events on the root and every child while
 * holding the server grab, so no change falls between the listing and the subscription. refresh
 * drains queued events into handle, which updates or invalidates the affected caches. Queries read
 * their cache and fill it from the server on a miss. Only windows registered in properties_ (root,
 * top-levels and watched clients) get property caching, and departures_ counts known windows that
 * left.
 */
#include "win/x11/window_cache.hpp"

#include <algorithm>
#include <deque>

#include <X11/Xatom.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xrandr.h>

namespace win::x11 {
namespace {

// Deep enough for the frames of every window manager tried.
constexpr int client_search_depth = 8;
// SubstructureNotify on the root reports creation, destruction, mapping, configuration,
// reparenting, circulation and gravity for every root child. PropertyChange on the root covers
// properties such as the client list and the window manager check.
constexpr long root_events = SubstructureNotifyMask | PropertyChangeMask | FocusChangeMask;
// The focus cannot move from one root child to another without an event on either.
constexpr long top_level_events = PropertyChangeMask | FocusChangeMask;
// StructureNotify on a client reports its own map, unmap and destroy events, which arrive with the
// client itself as the receiving window.
constexpr long client_events = StructureNotifyMask | PropertyChangeMask;

// Returns nothing when the window is gone. Any map state other than IsUnmapped, including
// unviewable, counts as mapped.
std::optional<TopLevel> attributes_of(Display* display, ::Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) {
    return std::nullopt;
  }
  return TopLevel{attributes.x,
                  attributes.y,
                  attributes.width,
                  attributes.height,
                  attributes.border_width,
                  attributes.map_state != IsUnmapped};
}

} // namespace

// The RandR event base is recorded only when the extension answers, and handle checks for it
// before routing RandR events.
WindowCache::WindowCache(Display* display, ::Window root) : display_(display), root_(root) {
  int event_base = 0;
  int error_base = 0;
  if (XRRQueryExtension(display, &event_base, &error_base) != 0) {
    randr_event_base_ = event_base;
    XRRSelectInput(display, root,
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
  }
  has_xres_ = XResQueryExtension(display, &event_base, &error_base) != 0;
  XResClient* server_clients = nullptr;
  int count = 0;
  if (has_xres_ && XResQueryClients(display, &count, &server_clients) == Success) {
    if (count > 0) {
      // The mask is taken from the first client listed. With no clients it stays 0, and server_pid
      // then falls back to the single-answer rule.
      client_id_mask_ = server_clients[0].resource_mask;
    }
    XFree(server_clients);
  }

  // Holding the grab from selecting root events through the last child's selection means no window
  // can appear or vanish unseen.
  XGrabServer(display);
  XSelectInput(display, root, root_events);
  // Registers the root for property caching without reading anything yet.
  properties_[root];
  for (const auto child : children(display, root).value_or(std::vector<::Window>{})) {
    // A child that vanished before its attributes were read is skipped.
    if (const auto top_level = attributes_of(display, child)) {
      XSelectInput(display, child, top_level_events);
      add_top_level(child, *top_level);
    }
  }
  XUngrabServer(display);
  XFlush(display);
}

void WindowCache::refresh(bool read) {
  for (;;) {
    // With read false only events already in Xlib's queue are taken; with true the connection is
    // read as well.
    int waiting = XEventsQueued(display_, read ? QueuedAfterReading : QueuedAlready);
    if (waiting == 0) {
      return;
    }
    // After each batch the count is taken again, because requests made inside handle can pull
    // further events into the queue.
    while (waiting-- > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      handle(event);
    }
  }
}

const TopLevel* WindowCache::top_level(::Window window) const {
  const auto found = top_levels_.find(window);
  // The pointer stays valid until that window is forgotten.
  return found == top_levels_.end() ? nullptr : &found->second;
}

bool WindowCache::known(::Window window) const {
  return top_levels_.contains(window) || clients_.contains(window);
}

std::optional<bool> WindowCache::client_mapped(::Window window) const {
  const auto found = clients_.find(window);
  if (found == clients_.end()) {
    // Nothing for windows not watched as clients; otherwise whether the client is mapped.
    return std::nullopt;
  }
  return found->second;
}

std::optional<Property> WindowCache::property(::Window window, Atom name, Atom type) {
  const auto watched = properties_.find(window);
  // Windows not registered are read from the server on every call and never cached.
  if (watched == properties_.end()) {
    return read_property(display_, window, name, type);
  }
  auto& cached = watched->second;
  const auto key = std::pair(name, type);
  if (const auto found = cached.find(key); found != cached.end()) {
    return found->second;
  }
  // Absent results are cached too. An entry lasts until a PropertyNotify for that atom on that
  // window.
  return cached.emplace(key, read_property(display_, window, name, type)).first->second;
}

std::optional<std::vector<unsigned long>> WindowCache::long_property(::Window window,
                                                                     const char* name, Atom type) {
  return long_items(property(window, atom(display_, name), type));
}

::Window WindowCache::client_of(::Window frame) {
  // The memo holds only answers that cannot change until a reparent, a WM_STATE change or a
  // departure clears them.
  if (const auto found = client_of_.find(frame); found != client_of_.end()) {
    return found->second;
  }
  const Atom wm_state = atom(display_, "WM_STATE");
  std::optional<::Window> client;
  // Breadth-first search from the frame down to client_search_depth levels for the first window
  // that carries WM_STATE, so the shallowest marked window wins.
  std::deque<std::pair<::Window, int>> queue{{frame, 0}};
  while (!queue.empty() && !client) {
    const auto [window, depth] = queue.front();
    queue.pop_front();
    if (property(window, wm_state, wm_state)) {
      client = window;
    } else if (depth < client_search_depth) {
      for (const auto child : children(display_, window).value_or(std::vector<::Window>{})) {
        queue.emplace_back(child, depth + 1);
      }
    }
  }
  // A window manager may still be about to mark the client inside a new frame.
  if (top_levels_.contains(frame) && (client || !window_manager_alive())) {
    // When no client is found, the frame stands for itself. That answer is memoised only without a
    // live window manager; otherwise the unmemoised fallback lets a later call find the client.
    client_of_[frame] = client.value_or(frame);
  }
  return client.value_or(frame);
}

std::optional<std::vector<::Window>> WindowCache::client_stack() {
  // The stacking list is trusted only while its owner's check window still exists.
  if (!window_manager_alive()) {
    return std::nullopt;
  }
  const auto listed = long_property(root_, "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
  if (!listed) {
    return std::nullopt;
  }
  std::vector<::Window> clients(listed->begin(), listed->end());
  for (const auto client : clients) {
    if (!clients_.contains(client)) {
      // Clients seen for the first time are watched from here on, so later map and unmap events
      // reach clients_.
      watch_client(client);
    }
  }
  return clients;
}

std::uint32_t WindowCache::server_pid(::Window window) {
  if (!has_xres_) {
    return 0;
  }
  if (const auto found = server_pids_.find(window); found != server_pids_.end()) {
    return found->second;
  }
  std::vector<::Window> asked{window};
  // For a known window, every known window without a cached pid is asked in the same round trip.
  // Unknown windows are asked alone.
  if (known(window) && client_id_mask_ != 0) {
    for (const auto& [other, top_level] : top_levels_) {
      if (other != window && !server_pids_.contains(other)) {
        asked.push_back(other);
      }
    }
    for (const auto& [other, mapped] : clients_) {
      if (other != window && !server_pids_.contains(other) && !top_levels_.contains(other)) {
        asked.push_back(other);
      }
    }
  }
  std::vector<XResClientIdSpec> specs;
  for (const auto asked_window : asked) {
    specs.push_back({asked_window, XRES_CLIENT_ID_PID_MASK});
  }
  long count = 0;
  XResClientIdValue* values = nullptr;
  if (XResQueryClientIds(display_, static_cast<long>(specs.size()), specs.data(), &count,
                         &values) != Success) {
    // A failed query returns 0 and caches nothing, so a later call asks again.
    return 0;
  }
  // The server answers per client, named by the base of its resource ids.
  std::unordered_map<XID, std::uint32_t> pid_of_client;
  for (long index = 0; index < count; ++index) {
    // Answers without a positive pid are dropped, so their windows resolve to 0.
    if (const auto pid = XResGetClientPid(&values[index]); pid > 0) {
      pid_of_client[values[index].spec.client] = static_cast<std::uint32_t>(pid);
    }
  }
  XResClientIdsDestroy(count, values);
  const auto pid_of = [&](::Window asked_window) -> std::uint32_t {
    if (client_id_mask_ == 0) {
      // Without a mask, windows cannot be matched to clients, so only a lone answer is usable.
      return pid_of_client.size() == 1 ? pid_of_client.begin()->second : 0;
    }
    // The client is named by the window id with its resource bits cleared; for example mask
    // 0x1FFFFF and window 0x3A00007 give client 0x3A00000.
    const auto found = pid_of_client.find(asked_window & ~client_id_mask_);
    return found == pid_of_client.end() ? 0 : found->second;
  };
  for (const auto asked_window : asked) {
    if (known(asked_window)) {
      // Zero results are cached too, so known windows are not asked again until they are
      // forgotten.
      server_pids_[asked_window] = pid_of(asked_window);
    }
  }
  return pid_of(window);
}

std::optional<::Window> WindowCache::focused_top_level() {
  // The focus is re-read only after a focus event or a departure has marked it stale.
  if (focus_changed_) {
    focus_changed_ = false;
    ::Window focus = None;
    int revert = 0;
    XGetInputFocus(display_, &focus, &revert);
    // No focus and pointer-root focus both mean no top-level has the focus.
    if (focus == None || focus == PointerRoot) {
      focused_top_level_.reset();
    } else if (top_levels_.contains(focus)) {
      focused_top_level_ = focus;
    } else {
      // A focus inside a frame is resolved to the root child that contains it.
      focused_top_level_ = top_level_of(display_, focus);
    }
  }
  return focused_top_level_;
}

const std::vector<Rect>& WindowCache::monitors() {
  // Kept until a RandR event resets it.
  if (monitors_) {
    return *monitors_;
  }
  std::vector<Rect> areas;
  int count = 0;
  // Only active monitors are listed; for example two 1920x1080 side by side give {0,0,1920,1080}
  // and {1920,0,3840,1080}.
  if (XRRMonitorInfo* info = XRRGetMonitors(display_, root_, True, &count)) {
    for (int index = 0; index < count; ++index) {
      areas.push_back({info[index].x, info[index].y, info[index].x + info[index].width,
                       info[index].y + info[index].height});
    }
    XRRFreeMonitors(info);
  }
  if (areas.empty()) {
    const auto* screen = DefaultScreenOfDisplay(display_);
    // With no monitor reported, the whole default screen stands as the single area.
    areas.push_back({0, 0, WidthOfScreen(screen), HeightOfScreen(screen)});
  }
  return monitors_.emplace(std::move(areas));
}

void WindowCache::handle(const XEvent& event) {
  switch (event.type) {
  case FocusIn:
  case FocusOut:
    focus_changed_ = true;
    break;
  case CreateNotify: {
    const auto& created = event.xcreatewindow;
    // A new root child is recorded unmapped and on top, where X creates it.
    if (created.parent == root_ && !top_levels_.contains(created.window)) {
      XSelectInput(display_, created.window, top_level_events);
      add_top_level(created.window, {created.x, created.y, created.width, created.height,
                                     created.border_width, false});
    }
    break;
  }
  case DestroyNotify:
    // A destroyed window is removed from every cache, whatever role it had.
    forget(event.xdestroywindow.window);
    break;
  case MapNotify:
  case UnmapNotify: {
    const bool mapped = event.type == MapNotify;
    const auto window = mapped ? event.xmap.window : event.xunmap.window;
    const auto receiver = mapped ? event.xmap.event : event.xunmap.event;
    // Events received on the root concern top-levels; those received on the window itself concern
    // watched clients. A window in both roles gets each event once per role.
    if (receiver == root_) {
      if (const auto found = top_levels_.find(window); found != top_levels_.end()) {
        found->second.mapped = mapped;
      }
    } else if (const auto found = clients_.find(window); found != clients_.end()) {
      found->second = mapped;
    }
    break;
  }
  case ConfigureNotify: {
    const auto& configured = event.xconfigure;
    const auto found = top_levels_.find(configured.window);
    // Only root-delivered events for known top-levels update geometry; the mapped state is kept
    // from before.
    if (configured.event != root_ || found == top_levels_.end()) {
      break;
    }
    found->second = {configured.x,
                     configured.y,
                     configured.width,
                     configured.height,
                     configured.border_width,
                     found->second.mapped};
    // above is the sibling the window now sits directly on; None puts it at the bottom.
    raise_above(configured.window, configured.above);
    break;
  }
  case GravityNotify: {
    const auto& moved = event.xgravity;
    if (const auto found = top_levels_.find(moved.window);
        moved.event == root_ && found != top_levels_.end()) {
      // Gravity moves the window without resizing, so only the position changes.
      found->second.x = moved.x;
      found->second.y = moved.y;
    }
    break;
  }
  case CirculateNotify: {
    const auto& circulated = event.xcirculate;
    if (circulated.event == root_ && top_levels_.contains(circulated.window)) {
      std::erase(stack_, circulated.window);
      // Placed on top means the end of stack_, otherwise the start.
      if (circulated.place == PlaceOnTop) {
        stack_.push_back(circulated.window);
      } else {
        stack_.insert(stack_.begin(), circulated.window);
      }
    }
    break;
  }
  case ReparentNotify: {
    const auto& reparented = event.xreparent;
    if (reparented.event != root_) {
      break;
    }
    // Any reparent at the root can move a client between frames, so every memoised client answer
    // is dropped.
    client_of_.clear();
    if (reparented.parent != root_) {
      forget_top_level(reparented.window);
    } else if (const auto top_level = attributes_of(display_, reparented.window)) {
      // XSelectInput replaces this connection's mask for the window, so a watched client keeps its
      // client events when it becomes a top-level.
      XSelectInput(display_, reparented.window,
                   clients_.contains(reparented.window) ? client_events | FocusChangeMask
                                                        : top_level_events);
      add_top_level(reparented.window, *top_level);
    }
    break;
  }
  case PropertyNotify: {
    const auto& changed = event.xproperty;
    if (const auto found = properties_.find(changed.window); found != properties_.end()) {
      // Entries for the atom are dropped under every type they were read with.
      std::erase_if(found->second,
                    [&](const auto& entry) { return entry.first.first == changed.atom; });
    }
    if (changed.atom == atom(display_, "WM_STATE")) {
      // A frame's own mark changes only its own answer.
      if (top_levels_.contains(changed.window)) {
        client_of_.erase(changed.window);
      } else {
        // WM_STATE on a nested window can change the answer of any frame, so all answers go.
        client_of_.clear();
      }
    }
    break;
  }
  default:
    // RandR events occupy RRNumberEvents codes from the base; updating Xlib's configuration keeps
    // the screen size current, and the monitor list is re-read on next use.
    if (randr_event_base_ >= 0 && event.type >= randr_event_base_ &&
        event.type < randr_event_base_ + RRNumberEvents) {
      XRRUpdateConfiguration(const_cast<XEvent*>(&event));
      monitors_.reset();
    }
    break;
  }
}

void WindowCache::add_top_level(::Window window, const TopLevel& top_level) {
  top_levels_[window] = top_level;
  // Removing first keeps each window in stack_ once; it ends on top even when it was already
  // present.
  std::erase(stack_, window);
  stack_.push_back(window);
  // Registers the window for property caching without clearing anything already cached.
  properties_[window];
}

void WindowCache::raise_above(::Window window, ::Window sibling) {
  std::erase(stack_, window);
  // A None sibling inserts at the bottom; a sibling not in stack_ leaves at at the end, putting
  // the window on top.
  auto at = stack_.begin();
  if (sibling != None) {
    at = std::find(stack_.begin(), stack_.end(), sibling);
    if (at != stack_.end()) {
      ++at;
    }
  }
  stack_.insert(at, window);
}

void WindowCache::forget_top_level(::Window window) {
  // Windows that are not top-levels are left untouched, and nothing is counted.
  if (top_levels_.erase(window) == 0) {
    return;
  }
  focus_changed_ = true;
  std::erase(stack_, window);
  client_of_.erase(window);
  // A window still watched as a client stays known, so its properties and pid are kept.
  if (!clients_.contains(window)) {
    properties_.erase(window);
    server_pids_.erase(window);
  }
  ++departures_;
}

void WindowCache::forget(::Window window) {
  const bool was_known = known(window);
  // Only a known window marks the focus stale and counts as a departure.
  focus_changed_ = focus_changed_ || was_known;
  top_levels_.erase(window);
  clients_.erase(window);
  std::erase(stack_, window);
  properties_.erase(window);
  server_pids_.erase(window);
  std::erase_if(client_of_,
                [&](const auto& entry) { return entry.first == window || entry.second == window; });
  if (was_known) {
    ++departures_;
  }
}

void WindowCache::watch_client(::Window window) {
  XSelectInput(display_, window, client_events);
  // Selected first: a change after the look is reported.
  const auto attributes = attributes_of(display_, window);
  if (!attributes) {
    // A client gone before the look is not recorded, so client_stack tries again when it next
    // lists it.
    return;
  }
  clients_[window] = attributes->mapped;
  properties_[window];
}

bool WindowCache::window_manager_alive() {
  const auto check = long_property(root_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // The root must name exactly one check window; no property or a malformed one means no window
  // manager.
  if (!check || check->size() != 1) {
    return false;
  }
  const auto window = static_cast<::Window>(check->front());
  // The check window counts as alive if it is a known top-level or its attributes can still be
  // read.
  return top_levels_.contains(window) || attributes_of(display_, window).has_value();
}

} // namespace win::x11
