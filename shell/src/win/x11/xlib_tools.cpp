/*
 * Wraps Xlib calls for the window system: interning atoms, copying properties out of Xlib's
 * buffers into owned values, unpacking those values as 32-bit or 8-bit items, listing a window's
 * children and climbing to a window's root child. Restacking goes through the window manager's
 * _NET_RESTACK_WINDOW message when a manager answers the EWMH check, and through direct
 * ConfigureWindow requests on the root children otherwise. Buffers allocated by Xlib are freed
 * through XFreeDeleter as soon as their data has been copied.
 */
#include "win/x11/xlib_tools.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include <X11/Xatom.h>

namespace win::x11 {
namespace {

// The EWMH source indication for a pager, which window managers honour more readily than requests
// from applications.
constexpr long restack_source_pager = 2;

struct XFreeDeleter {
  void operator()(void* data) const {
    if (data != nullptr) {
      XFree(data);
    }
  }
};

} // namespace

Atom atom(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

std::optional<Property> read_property(Display* display, ::Window window, Atom property, Atom type) {
  Atom actual_type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long left = 0;
  unsigned char* data = nullptr;
  // Reads at most 1 << 16 32-bit units, which is 256 KiB; any longer value is cut off, and the
  // remainder count is ignored.
  if (XGetWindowProperty(display, window, property, 0, 1 << 16, False, type, &actual_type, &format,
                         &count, &left, &data) != Success) {
    return std::nullopt;
  }
  const std::unique_ptr<unsigned char, XFreeDeleter> owned(data);
  // A type mismatch makes XGetWindowProperty return only the actual type with no data, so it is
  // treated the same as a missing property.
  if (actual_type == None || (type != AnyPropertyType && actual_type != type)) {
    return std::nullopt;
  }
  // Xlib hands 32-bit items over as longs.
  const std::size_t item_size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
  return Property{actual_type, format, count,
                  std::string(reinterpret_cast<const char*>(data), count * item_size)};
}

std::optional<std::vector<unsigned long>> long_items(const std::optional<Property>& property) {
  if (!property || property->format != 32) {
    return std::nullopt;
  }
  // Reads the copied bytes back as unsigned longs, which matches the long-sized items
  // read_property stored.
  const auto* items = reinterpret_cast<const unsigned long*>(property->data.data());
  return std::vector<unsigned long>(items, items + property->count);
}

std::optional<std::string> byte_items(const std::optional<Property>& property) {
  if (!property || property->format != 8) {
    return std::nullopt;
  }
  return property->data;
}

std::optional<std::vector<unsigned long>> long_property(Display* display, ::Window window,
                                                        Atom property, Atom type) {
  return long_items(read_property(display, window, property, type));
}

std::optional<std::string> byte_property(Display* display, ::Window window, Atom property,
                                         Atom type) {
  return byte_items(read_property(display, window, property, type));
}

std::optional<std::vector<::Window>> children(Display* display, ::Window window) {
  ::Window root = None;
  ::Window parent = None;
  ::Window* list = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &list, &count) == 0) {
    return std::nullopt;
  }
  const std::unique_ptr<::Window, XFreeDeleter> owned(list);
  return std::vector<::Window>(list, list + count);
}

// Climbs parent links until the parent is the root. The root itself, a window without a parent or
// a failed query gives nothing.
std::optional<::Window> top_level_of(Display* display, ::Window window) {
  for (::Window current = window;;) {
    ::Window root = None;
    ::Window parent = None;
    ::Window* list = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, current, &root, &parent, &list, &count) == 0) {
      return std::nullopt;
    }
    XFree(list);
    if (current == root || parent == None) {
      return std::nullopt;
    }
    if (parent == root) {
      return current;
    }
    current = parent;
  }
}

bool window_manager_running(Display* display) {
  const auto check = long_property(display, DefaultRootWindow(display),
                                   atom(display, "_NET_SUPPORTING_WM_CHECK"), XA_WINDOW);
  XWindowAttributes attributes;
  // A window manager counts as running only when the window it names for the EWMH check still
  // exists.
  return check && check->size() == 1 &&
         XGetWindowAttributes(display, static_cast<::Window>(check->front()), &attributes) != 0;
}

void restack(Display* display, ::Window window, std::optional<::Window> sibling) {
  if (window_manager_running(display)) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, "_NET_RESTACK_WINDOW");
    event.xclient.format = 32;
    event.xclient.data.l[0] = restack_source_pager;
    event.xclient.data.l[1] = static_cast<long>(sibling.value_or(None));
    // Given a sibling, the window goes just below it; without one, Above with no sibling puts it
    // at the top.
    event.xclient.data.l[2] = sibling ? Below : Above;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return;
  }
  // Without a window manager, both windows are mapped to their root children, and a pair that
  // shares one root child is left alone.
  const auto ours = top_level_of(display, window);
  if (!ours) {
    return;
  }
  if (!sibling) {
    XRaiseWindow(display, *ours);
    return;
  }
  const auto theirs = top_level_of(display, *sibling);
  if (!theirs || *theirs == *ours) {
    return;
  }
  XWindowChanges changes{};
  changes.sibling = *theirs;
  changes.stack_mode = Below;
  XConfigureWindow(display, *ours, CWSibling | CWStackMode, &changes);
}

} // namespace win::x11
