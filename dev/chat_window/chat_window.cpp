// A stand-in for the chat client's window: one real X11 top-level window whose title, size,
// position and owner come from the command line, scripted through standard input. The process
// image name is the program file's own name, so a copy named "weixin.exe" is seen as the chat
// client.
//
//   chat_window [--title T] [--x X] [--y Y] [--width W] [--height H] [--owner XID] [--no-pid]
//
// Once its window is mapped it prints "ready <window id>". Each input line is one command;
// every command is answered with "ok" (or "error <text>") after the X server has applied it:
//   iconify | restore | move X Y | resize W H | raise | title T | hide | show | quit
// At the end of its input it goes on showing its window until "quit" or a signal ends it.
// Without a window manager, "iconify" marks the window Iconic itself and unmaps it, as a
// window manager would.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <poll.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

constexpr long withdrawn_state = 0;
constexpr long normal_state = 1;
constexpr long iconic_state = 3;

struct Settings {
  std::string title = "\xE5\xBE\xAE\xE4\xBF\xA1";
  int x = 100;
  int y = 100;
  unsigned width = 900;
  unsigned height = 640;
  ::Window owner = None;
  bool publish_pid = true;
};

std::optional<Settings> parse(int argc, char** argv) {
  Settings settings;
  for (int index = 1; index < argc; ++index) {
    const std::string name = argv[index];
    if (name == "--no-pid") {
      settings.publish_pid = false;
      continue;
    }
    if (index + 1 >= argc) {
      return std::nullopt;
    }
    const char* value = argv[++index];
    if (name == "--title") {
      settings.title = value;
    } else if (name == "--x") {
      settings.x = std::atoi(value);
    } else if (name == "--y") {
      settings.y = std::atoi(value);
    } else if (name == "--width") {
      settings.width = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--height") {
      settings.height = static_cast<unsigned>(std::strtoul(value, nullptr, 10));
    } else if (name == "--owner") {
      settings.owner = static_cast<::Window>(std::strtoul(value, nullptr, 0));
    } else {
      return std::nullopt;
    }
  }
  return settings;
}

struct DisplayClose {
  void operator()(Display* display) const { XCloseDisplay(display); }
};

class ChatWindow {
public:
  ChatWindow(Display* display, const Settings& settings) : display_(display) {
    const int screen = DefaultScreen(display);
    window_ = XCreateSimpleWindow(display, RootWindow(display, screen), settings.x, settings.y,
                                  settings.width, settings.height, 0, BlackPixel(display, screen),
                                  0x95EC69);
    XSelectInput(display, window_, StructureNotifyMask);
    XClassHint hint{const_cast<char*>("chat_window"), const_cast<char*>("ChatWindow")};
    XSetClassHint(display, window_, &hint);
    set_title(settings.title);
    if (settings.publish_pid) {
      const long pid = ::getpid();
      XChangeProperty(display, window_, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (settings.owner != None) {
      XSetTransientForHint(display, window_, settings.owner);
    }
    // Keep the asked-for position under a window manager too.
    XSizeHints size{};
    size.flags = USPosition | USSize;
    size.x = settings.x;
    size.y = settings.y;
    size.width = static_cast<int>(settings.width);
    size.height = static_cast<int>(settings.height);
    XSetWMNormalHints(display, window_, &size);
    show();
  }

  ::Window id() const { return window_; }

  std::string run(const std::string& line) {
    std::istringstream words(line);
    std::string command;
    words >> command;
    if (command == "iconify") {
      if (has_window_manager()) {
        XIconifyWindow(display_, window_, DefaultScreen(display_));
      } else {
        set_state(iconic_state);
        XUnmapWindow(display_, window_);
      }
    } else if (command == "restore" || command == "show") {
      show();
    } else if (command == "hide") {
      XUnmapWindow(display_, window_);
      set_state(withdrawn_state);
    } else if (command == "move") {
      int x = 0;
      int y = 0;
      if (!(words >> x >> y)) {
        return "error move needs X Y";
      }
      XMoveWindow(display_, window_, x, y);
    } else if (command == "resize") {
      unsigned width = 0;
      unsigned height = 0;
      if (!(words >> width >> height) || width == 0 || height == 0) {
        return "error resize needs W H";
      }
      XResizeWindow(display_, window_, width, height);
    } else if (command == "raise") {
      XRaiseWindow(display_, window_);
    } else if (command == "title") {
      std::string title;
      std::getline(words >> std::ws, title);
      set_title(title);
    } else {
      return "error unknown command " + command;
    }
    XSync(display_, False);
    return "ok";
  }

private:
  Atom atom(const char* name) const { return XInternAtom(display_, name, False); }

  void show() {
    set_state(normal_state);
    XMapWindow(display_, window_);
  }

  // A window manager keeps this itself; without one the stand-in keeps it.
  void set_state(long state) {
    if (has_window_manager()) {
      return;
    }
    const long value[2] = {state, None};
    XChangeProperty(display_, window_, atom("WM_STATE"), atom("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(value), 2);
  }

  void set_title(const std::string& title) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    const int length = static_cast<int>(title.size());
    XChangeProperty(display_, window_, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                    PropModeReplace, bytes, length);
    XChangeProperty(display_, window_, XA_WM_NAME, atom("UTF8_STRING"), 8, PropModeReplace, bytes,
                    length);
  }

  bool has_window_manager() const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty(display_, DefaultRootWindow(display_),
                                          atom("_NET_SUPPORTING_WM_CHECK"), 0, 1, False, XA_WINDOW,
                                          &type, &format, &count, &left, &data) == Success &&
                       count == 1;
    if (data != nullptr) {
      XFree(data);
    }
    return found;
  }

  Display* display_;
  ::Window window_ = None;
};

} // namespace

int main(int argc, char** argv) {
  const auto settings = parse(argc, argv);
  if (!settings) {
    std::fprintf(stderr,
                 "usage: %s [--title T] [--x X] [--y Y] [--width W] [--height H] "
                 "[--owner XID] [--no-pid]\n",
                 argv[0]);
    return 2;
  }
  const std::unique_ptr<Display, DisplayClose> display(XOpenDisplay(nullptr));
  if (!display) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  ChatWindow window(display.get(), *settings);
  for (XEvent event; XWindowEvent(display.get(), window.id(), StructureNotifyMask, &event),
                     event.type != MapNotify;) {
  }
  std::cout << "ready " << window.id() << std::endl;

  std::string pending;
  pollfd watched[2] = {{ConnectionNumber(display.get()), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  // Without a script (input at its end) the window stays until it is killed.
  nfds_t count = 2;
  while (::poll(watched, count, -1) >= 0) {
    while (XPending(display.get()) > 0) {
      XEvent event;
      XNextEvent(display.get(), &event);
    }
    if (count < 2 || (watched[1].revents & (POLLIN | POLLHUP)) == 0) {
      continue;
    }
    char chunk[512];
    const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got <= 0) {
      count = 1;
      continue;
    }
    pending.append(chunk, static_cast<std::size_t>(got));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
      const auto line = pending.substr(0, end);
      pending.erase(0, end + 1);
      if (line == "quit") {
        return 0;
      }
      std::cout << window.run(line) << std::endl;
    }
  }
  return 1;
}
