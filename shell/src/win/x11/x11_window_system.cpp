/*
 * Implements WindowSystem for an X11 desktop over one Xlib connection, mostly by reading EWMH and
 * ICCCM properties. Each query first calls current(), which locks the connection's mutex and
 * brings the WindowCache up to date, and then answers from the cache's stacking order, geometry
 * and properties. Changes are posted to the main thread as closures that share the Connection, so
 * the display stays open until the last queued closure has run. ErrorFilter swallows X errors on
 * this connection, so a window that has vanished shows up only as a failed call. Image names are
 * kept per process until the cache counts a departed window.
 */
#include "win/x11/x11_window_system.hpp"

#include <algorithm>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unicode/unistr.h>

#include "win/nearest_monitor.hpp"
#include "win/x11/gtk_windows.hpp"
#include "win/x11/spawn.hpp"
#include "win/x11/window_cache.hpp"
#include "win/x11/xlib_tools.hpp"

namespace win::x11 {
namespace {

// Returned when the resource database gives no positive Xft.dpi.
constexpr std::uint32_t default_dpi = 96;
// The whole extended-style word, kept on the window; the two bits that matter also become hints.
constexpr const char* ex_style_property = "_VORNIK_EX_STYLE";

// Xlib's error handler is one for the whole process. Errors on the window system's own
// connections are expected (windows vanish between calls) and the failed call says so; others
// go to the handler that was installed before.
class ErrorFilter {
public:
  // May run once per connection; the error handler is swapped in only on the first call, because
  // the static is initialised once.
  static void add(Display* display) {
    std::lock_guard lock(mutex());
    // Whatever handler was installed before the first add is kept, and errors on other displays
    // are passed on to it.
    static const XErrorHandler previous = XSetErrorHandler(&ErrorFilter::handle);
    previous_handler() = previous;
    displays().insert(display);
  }
  static void remove(Display* display) {
    std::lock_guard lock(mutex());
    displays().erase(display);
  }

private:
  // Returning 0 ignores the error. The Xlib call that caused it still reports failure through its
  // own return value, such as XGetWindowAttributes returning 0.
  static int handle(Display* display, XErrorEvent* error) {
    XErrorHandler previous = nullptr;
    {
      std::lock_guard lock(mutex());
      if (displays().contains(display)) {
        return 0;
      }
      previous = previous_handler();
    }
    // The lock is released before this call, so a previous handler that calls back into
    // ErrorFilter cannot deadlock on the mutex.
    return previous != nullptr ? previous(display, error) : 0;
  }
  static std::mutex& mutex() {
    static std::mutex instance;
    return instance;
  }
  static std::set<Display*>& displays() {
    static std::set<Display*> instance;
    return instance;
  }
  static XErrorHandler& previous_handler() {
    static XErrorHandler instance = nullptr;
    return instance;
  }
};

// The connection and the lock that serialises its use; shared with changes still queued for
// the main thread.
struct Connection {
  explicit Connection(Display* opened) : display(opened) { ErrorFilter::add(display); }
  // Closing comes before the display is removed from the filter, so errors raised while the
  // connection closes are still swallowed.
  ~Connection() {
    XCloseDisplay(display);
    ErrorFilter::remove(display);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* display;
  std::mutex mutex;
};

// The window system whose walk runs on this thread: calls made from inside the walk answer from
// the picture the walk started with rather than read the connection once more each.
thread_local const void* walking_system = nullptr;

class WalkScope {
public:
  // Saves the outer value and restores it on exit, so nested walks of different systems each see
  // their own system again afterwards.
  explicit WalkScope(const void* system) : previous_(std::exchange(walking_system, system)) {}
  ~WalkScope() { walking_system = previous_; }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

private:
  const void* previous_;
};

::Window xid(Handle window) {
  return static_cast<::Window>(window);
}

// Converts a UTF-8 string to UTF-16 by copying the code units out of ICU's internal buffer.
std::u16string utf16(const std::string& utf8) {
  // ICU writes each ill-formed sequence as U+FFFD.
  const auto text = icu::UnicodeString::fromUTF8(utf8);
  return std::u16string(reinterpret_cast<const char16_t*>(text.getBuffer()),
                        static_cast<std::size_t>(text.length()));
}

// Looks through the resource string line by line; the first line that starts with "Xft.dpi:" and
// holds a positive number wins.
std::optional<std::uint32_t> xft_dpi(const std::string& resources) {
  std::istringstream lines(resources);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Xft.dpi:")) {
      // The 8 skips past "Xft.dpi:". strtod skips the whitespace that follows, and text that is
      // not a number gives 0, which is rejected.
      const double dpi = std::strtod(line.c_str() + 8, nullptr);
      if (dpi > 0) {
        // Rounds to the nearest whole number: 144.4 gives 144 and 120.5 gives 121.
        return static_cast<std::uint32_t>(dpi + 0.5);
      }
    }
  }
  return std::nullopt;
}

class X11WindowSystem final : public WindowSystem {
public:
  X11WindowSystem(Display* display, PostToMain post_to_main)
      : connection_(std::make_shared<Connection>(display)), root_(DefaultRootWindow(display)),
        cache_(std::make_unique<WindowCache>(display, root_)),
        post_to_main_(std::move(post_to_main)) {}

protected:
  // Takes a snapshot of the window list under the lock and then visits it without the lock. The
  // mutex is not recursive, so a visitor that calls back into this system would deadlock if the
  // lock were still held.
  bool do_enum_windows(const std::function<bool(Handle)>& visit) const override {
    std::vector<::Window> top_first;
    {
      // Uses the window manager's client list if it has one; otherwise maps each root child, from
      // top to bottom, to the client inside it.
      const auto lock = current();
      if (const auto clients = cache_->client_stack()) {
        top_first.assign(clients->rbegin(), clients->rend());
      } else {
        const auto& stack = cache_->stack();
        for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
          top_first.push_back(cache_->client_of(*frame));
        }
      }
    }
    // While the walk runs, calls made on this thread refresh only from events that are already
    // queued and do not read the connection again.
    const WalkScope walk(this);
    for (const auto window : top_first) {
      if (!visit(static_cast<Handle>(window))) {
        break;
      }
    }
    // Returns true even when the visitor stops the walk early.
    return true;
  }

  std::uint32_t do_window_process_id(Handle window) const override {
    const auto lock = current();
    if (!exists(window)) {
      return 0;
    }
    std::uint32_t answer = 0;
    // The window's own _NET_WM_PID is trusted only when it holds exactly one value; otherwise the
    // server's record of the creating client is used.
    if (const auto pid = cache_->long_property(xid(window), "_NET_WM_PID", XA_CARDINAL);
        pid && pid->size() == 1) {
      answer = static_cast<std::uint32_t>(pid->front());
    } else {
      answer = cache_->server_pid(xid(window));
    }
    // Clears the caches before recording the pid, so a pid seen just now stays cached after a
    // departure.
    forget_image_names_of_departed();
    if (answer != 0) {
      window_pids_.insert(answer);
    }
    return answer;
  }

  // A process keeps its image while it has windows: its answer is kept until a window goes.
  std::optional<std::string> do_process_image_name(std::uint32_t pid) const override {
    const auto lock = current();
    forget_image_names_of_departed();
    // A pid that was never returned for a window is read afresh on every call, because nothing
    // here would notice when it is reused.
    if (!window_pids_.contains(pid)) {
      return image_name_of(pid);
    }
    if (const auto found = image_names_.find(pid); found != image_names_.end()) {
      return found->second;
    }
    return image_names_.emplace(pid, image_name_of(pid)).first->second;
  }

  std::optional<Rect> do_window_rect(Handle window) const override {
    const auto lock = current();
    return rect_of(window);
  }

  std::optional<Handle> do_window_owner(Handle window) const override {
    const auto lock = current();
    const auto owner = cache_->long_property(xid(window), "WM_TRANSIENT_FOR", XA_WINDOW);
    // A window that is transient for None or for the root has no owner.
    if (!owner || owner->empty() || owner->front() == None || owner->front() == root_) {
      return std::nullopt;
    }
    return static_cast<Handle>(owner->front());
  }

  std::u16string do_window_text(Handle window, std::size_t buffer_units) const override {
    // buffer_units counts a terminating unit, so 0 leaves room for nothing and 5 allows at most 4
    // UTF-16 units of text.
    if (buffer_units == 0) {
      return {};
    }
    std::optional<std::string> title;
    {
      const auto lock = current();
      title = byte_items(cache_->property(xid(window), atom(display(), "_NET_WM_NAME"),
                                          atom(display(), "UTF8_STRING")));
      // Falls back to WM_NAME when _NET_WM_NAME is missing; legacy_title gives an empty string if
      // that fails too.
      if (!title) {
        title = legacy_title(window);
      }
    }
    auto units = utf16(*title);
    if (units.size() > buffer_units - 1) {
      units.resize(buffer_units - 1);
    }
    return units;
  }

  // Counts a window as visible when it is mapped or when its WM_STATE is iconic, so a minimised
  // window still counts as visible.
  bool do_is_window_visible(Handle window) const override {
    const auto lock = current();
    if (const auto* top_level = cache_->top_level(xid(window))) {
      return top_level->mapped || wm_state(window) == iconic_state;
    }
    if (const auto mapped = cache_->client_mapped(xid(window))) {
      return *mapped || wm_state(window) == iconic_state;
    }
    // Used only for windows the cache does not watch; a failed query, as for a window that no
    // longer exists, means not visible.
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display(), xid(window), &attributes) == 0) {
      return false;
    }
    return attributes.map_state == IsViewable || wm_state(window) == iconic_state;
  }

  bool do_is_window(Handle window) const override {
    const auto lock = current();
    return exists(window);
  }

  bool do_is_iconic(Handle window) const override {
    const auto lock = current();
    // Iconic if the ICCCM state says so, or if the EWMH state list holds HIDDEN.
    if (wm_state(window) == iconic_state) {
      return true;
    }
    return has_atom(window, "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN");
  }

  std::optional<Handle> do_foreground_window() const override {
    const auto lock = current();
    // A root that carries _NET_ACTIVE_WINDOW decides on its own, even when it names None. The
    // input focus is used only when the property is absent.
    if (const auto active = cache_->long_property(root_, "_NET_ACTIVE_WINDOW", XA_WINDOW)) {
      if (active->empty() || active->front() == None) {
        return std::nullopt;
      }
      return static_cast<Handle>(active->front());
    }
    const auto frame = cache_->focused_top_level();
    if (!frame) {
      return std::nullopt;
    }
    return static_cast<Handle>(cache_->client_of(*frame));
  }

  std::optional<Handle> do_next_window(Handle window) const override {
    const auto lock = current();
    const auto frame = frame_of(xid(window));
    if (!frame) {
      return std::nullopt;
    }
    // The stack is ordered bottom first, so the next window down is the one just before this
    // frame. The bottom window and a frame that is not a root child have no next window.
    const auto& stack = cache_->stack();
    const auto at = std::find(stack.begin(), stack.end(), *frame);
    if (at == stack.end() || at == stack.begin()) {
      return std::nullopt;
    }
    return static_cast<Handle>(cache_->client_of(*std::prev(at)));
  }

  std::optional<Rect> do_monitor_work_area(Handle window) const override {
    const auto lock = current();
    const auto rect = rect_of(window);
    if (!rect) {
      return std::nullopt;
    }
    const auto& areas = cache_->monitors();
    // Chooses the monitor nearest the window's outer rectangle, then cuts the desktop work area
    // down to that monitor.
    const auto monitor = areas[nearest_monitor(*rect, areas)];
    const auto work = desktop_work_area();
    if (!work) {
      return monitor;
    }
    const Rect cut{std::max(monitor.left, work->left), std::max(monitor.top, work->top),
                   std::min(monitor.right, work->right), std::min(monitor.bottom, work->bottom)};
    // Example: monitor {0,0,1920,1080} with work area {0,32,3840,1080} gives {0,32,1920,1080}. A
    // second monitor at left 1920 with work area right 1920 has width 0, so the whole monitor is
    // returned.
    return cut.width() > 0 && cut.height() > 0 ? cut : monitor;
  }

  // Returns 0 for a missing window. Otherwise every window gets the same desktop-wide value from
  // the root's RESOURCE_MANAGER string.
  std::uint32_t do_dpi_for_window(Handle window) const override {
    const auto lock = current();
    if (!exists(window)) {
      return 0;
    }
    const auto resources =
        byte_items(cache_->property(root_, atom(display(), "RESOURCE_MANAGER"), XA_STRING));
    return resources ? xft_dpi(*resources).value_or(default_dpi) : default_dpi;
  }

  std::optional<std::uint32_t> do_window_ex_style(Handle window) const override {
    const auto lock = current();
    if (!exists(window)) {
      return std::nullopt;
    }
    // A style word written by the setter wins. Without one, the style is derived from the window
    // type and the taskbar hint, so a foreign window that is neither a utility window nor marked
    // skip-taskbar reads as app_window.
    if (const auto kept = cache_->long_property(xid(window), ex_style_property, XA_CARDINAL);
        kept && kept->size() == 1) {
      return static_cast<std::uint32_t>(kept->front());
    }
    // A non-utility window that skips the taskbar comes out as 0.
    std::uint32_t style = 0;
    if (has_atom(window, "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_UTILITY")) {
      style |= ex_style::tool_window;
    } else if (!has_atom(window, "_NET_WM_STATE", "_NET_WM_STATE_SKIP_TASKBAR")) {
      style |= ex_style::app_window;
    }
    return style;
  }

  std::expected<void, Error> do_set_window_ex_style(Handle window, std::uint32_t style) override {
    const auto lock = current();
    if (!exists(window)) {
      return std::unexpected(invalid_window_handle());
    }
    const unsigned long word = style;
    XChangeProperty(display(), xid(window), atom(display(), ex_style_property), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&word), 1);
    // Any style without tool_window is written as the NORMAL window type, replacing whatever type
    // the window had before.
    const bool tool = (style & ex_style::tool_window) != 0;
    const unsigned long type =
        atom(display(), tool ? "_NET_WM_WINDOW_TYPE_UTILITY" : "_NET_WM_WINDOW_TYPE_NORMAL");
    XChangeProperty(display(), xid(window), atom(display(), "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(&type), 1);
    // Off the taskbar unless asked for it, as a tool window is.
    const bool in_taskbar = (style & ex_style::app_window) != 0 || !tool;
    // Example: tool_window alone sets skip-taskbar and skip-pager; tool_window together with
    // app_window clears both.
    set_skip_taskbar(window, !in_taskbar);
    // The changes come back as events before the next call reads the style again.
    XSync(display(), False);
    return {};
  }

  std::expected<void, Error> do_set_window_pos(Handle window, std::optional<Handle> insert_after,
                                               std::int32_t x, std::int32_t y, std::int32_t width,
                                               std::int32_t height, std::uint32_t flags) override {
    // Only the handle is checked here; the move itself happens later on the main thread and may
    // find the window gone.
    if (!is_window(window)) {
      return std::unexpected(invalid_window_handle());
    }
    const PositionChange change{window, insert_after, x, y, width, height, flags};
    // The closure holds a shared_ptr to the connection, so the display stays open until it runs
    // even if this system has been destroyed.
    post_to_main_([connection = connection_, change] {
      // Windows that GTK handles are placed through GTK without this connection's lock; only
      // foreign windows are placed with raw Xlib under the lock.
      if (!place_gtk_window(change)) {
        std::lock_guard lock(connection->mutex);
        place_foreign_window(connection->display, change);
      }
    });
    return {};
  }

  void do_show_window(Handle window, ShowCommand command) override {
    post_to_main_([connection = connection_, window, command] {
      if (!show_gtk_window(window, command)) {
        std::lock_guard lock(connection->mutex);
        if (command == ShowCommand::hide) {
          XUnmapWindow(connection->display, xid(window));
        } else {
          XMapWindow(connection->display, xid(window));
        }
        XFlush(connection->display);
      }
    });
  }

  // The X11 desktop does not round window corners.
  std::expected<void, Error> do_set_corner_preference(Handle window, CornerPreference) override {
    if (!is_window(window)) {
      return std::unexpected(invalid_window_handle());
    }
    return {};
  }

  // Starts xdg-open as a detached process and does not wait for it or check its result.
  void do_shell_open(std::string_view url) override {
    spawn_detached({"xdg-open", std::string(url)});
  }

private:
  Display* display() const { return connection_->display; }

  // Serialises the connection for one call and takes in the events that arrived before it.
  std::unique_lock<std::mutex> current() const {
    std::unique_lock lock(connection_->mutex);
    // Inside this system's own walk, only events that are already queued are taken in, so the
    // walk's snapshot and these answers stay consistent.
    cache_->refresh(walking_system != this);
    return lock;
  }

  // Handle 0 never exists. A window the cache knows is taken as existing without a round trip; any
  // other needs a successful attributes query.
  bool exists(Handle window) const {
    if (window == 0) {
      return false;
    }
    XWindowAttributes attributes;
    return cache_->known(xid(window)) ||
           XGetWindowAttributes(display(), xid(window), &attributes) != 0;
  }

  // The root's child that holds the window (its frame under a window manager).
  std::optional<::Window> frame_of(::Window window) const {
    if (cache_->top_level(window) != nullptr) {
      return window;
    }
    return top_level_of(display(), window);
  }

  // Reads /proc/<pid>/exe and returns the base name, so "/usr/bin/foo" gives "foo". A path without
  // a slash is returned whole, because npos + 1 wraps to 0.
  static std::optional<std::string> image_name_of(std::uint32_t pid) {
    std::vector<char> path(4096);
    const auto link = "/proc/" + std::to_string(pid) + "/exe";
    const auto length = ::readlink(link.c_str(), path.data(), path.size());
    // readlink does not add a terminating NUL. A result that fills the whole buffer may be cut
    // short, so it is rejected along with pid 0 and failures.
    if (pid == 0 || length <= 0 || static_cast<std::size_t>(length) == path.size()) {
      return std::nullopt;
    }
    const std::string image(path.data(), static_cast<std::size_t>(length));
    return image.substr(image.rfind('/') + 1);
  }

  // A process id may be reused once its windows are gone.
  void forget_image_names_of_departed() const {
    // Any change in the cache's departure count drops every cached name and pid, because any of
    // those pids may have been reused since.
    if (cache_->departures() != departures_seen_) {
      departures_seen_ = cache_->departures();
      image_names_.clear();
      window_pids_.clear();
    }
  }

  std::optional<long> wm_state(Handle window) const {
    const Atom state = atom(display(), "WM_STATE");
    // WM_STATE is typed with its own atom, and its first item is the state.
    const auto value = long_items(cache_->property(xid(window), state, state));
    if (!value || value->empty()) {
      return std::nullopt;
    }
    return static_cast<long>(value->front());
  }

  bool has_atom(Handle window, const char* property, const char* wanted) const {
    const auto atoms = cache_->long_property(xid(window), property, XA_ATOM);
    const auto target = atom(display(), wanted);
    return atoms && std::find(atoms->begin(), atoms->end(), target) != atoms->end();
  }

  // Rewrites the whole _NET_WM_STATE list: both skip atoms are first removed, then added again
  // when skip is set, and all other states are kept as cached.
  void set_skip_taskbar(Handle window, bool skip) const {
    const Atom state = atom(display(), "_NET_WM_STATE");
    auto states = long_items(cache_->property(xid(window), state, XA_ATOM))
                      .value_or(std::vector<unsigned long>{});
    for (const char* name : {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"}) {
      const auto value = atom(display(), name);
      std::erase(states, value);
      if (skip) {
        states.push_back(value);
      }
    }
    XChangeProperty(display(), xid(window), state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states.data()),
                    static_cast<int>(states.size()));
  }

  std::string legacy_title(Handle window) const {
    // AnyPropertyType accepts the name in whatever encoding it was stored, such as STRING or
    // COMPOUND_TEXT, for Xlib to convert.
    auto name = cache_->property(xid(window), XA_WM_NAME, AnyPropertyType);
    if (!name) {
      return {};
    }
    XTextProperty property{reinterpret_cast<unsigned char*>(name->data.data()), name->type,
                           name->format, name->count};
    std::string title;
    char** list = nullptr;
    int count = 0;
    // The converter returns Success, or a positive count of characters it could not convert, so
    // both of these still give a title. A negative result leaves the title empty.
    if (Xutf8TextPropertyToTextList(display(), &property, &list, &count) >= Success && count > 0) {
      title = list[0];
      XFreeStringList(list);
    }
    return title;
  }

  std::optional<Rect> rect_of(Handle window) const {
    if (const auto* top_level = cache_->top_level(xid(window))) {
      // The cached x and y are the outer corner of the border, so the border is added here to give
      // the inside origin that outer_rect expects.
      return outer_rect(window, top_level->x + top_level->border, top_level->y + top_level->border,
                        top_level->width, top_level->height, top_level->border);
    }
    XWindowAttributes attributes;
    if (window == 0 || XGetWindowAttributes(display(), xid(window), &attributes) == 0) {
      return std::nullopt;
    }
    int x = 0;
    int y = 0;
    ::Window child = None;
    // Converts the window's inside origin (0, 0) to root coordinates, which takes all of its
    // parents into account.
    if (XTranslateCoordinates(display(), xid(window), root_, 0, 0, &x, &y, &child) == 0) {
      return std::nullopt;
    }
    return outer_rect(window, x, y, attributes.width, attributes.height, attributes.border_width);
  }

  // From the inside of the window at (x, y) on the root: out by its border and its frame.
  Rect outer_rect(Handle window, int x, int y, int width, int height, int border) const {
    // left, right, top, bottom
    const auto frame = cache_->long_property(xid(window), "_NET_FRAME_EXTENTS", XA_CARDINAL)
                           .value_or(std::vector<unsigned long>{});
    // Frame extents are used only when the property holds exactly four values. Example: x=102,
    // width 300, border 2, extents 4,4,24,4 gives left 96 and right 408.
    const auto extent = [&frame](std::size_t index) {
      return frame.size() == 4 ? static_cast<std::int32_t>(frame[index]) : 0;
    };
    return Rect{x - border - extent(0), y - border - extent(2), x + width + border + extent(1),
                y + height + border + extent(3)};
  }

  // The desktop's one work area (the window manager's, for the current desktop).
  std::optional<Rect> desktop_work_area() const {
    // _NET_WORKAREA holds four values (x, y, width, height) for each desktop.
    const auto areas = cache_->long_property(root_, "_NET_WORKAREA", XA_CARDINAL);
    if (!areas || areas->size() < 4) {
      return std::nullopt;
    }
    const auto current = cache_->long_property(root_, "_NET_CURRENT_DESKTOP", XA_CARDINAL);
    std::size_t desktop = current && !current->empty() ? current->front() : 0;
    // A current desktop past the end of the list falls back to desktop 0. Example: with 8 values,
    // desktop 1 uses values 4 to 7, and desktop 2 needs 12 values, so desktop 0 is used.
    if ((desktop + 1) * 4 > areas->size()) {
      desktop = 0;
    }
    const auto at = [&](std::size_t item) {
      return static_cast<std::int32_t>((*areas)[desktop * 4 + item]);
    };
    return Rect{at(0), at(1), at(0) + at(2), at(1) + at(3)};
  }

  // Runs on the main thread with the connection's lock held. It reads properties straight from the
  // server, because the cache belongs to the query side.
  static void place_foreign_window(Display* display, const PositionChange& change) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, xid(change.window), &attributes) == 0) {
      return;
    }
    // The change gives the outer rectangle; X11 wants the client's, inside border and frame.
    const auto frame =
        long_property(display, xid(change.window), atom(display, "_NET_FRAME_EXTENTS"), XA_CARDINAL)
            .value_or(std::vector<unsigned long>{0, 0, 0, 0});
    // Example: an outer width of 800 with border 1 and frame sides 2 and 2 gives 800 - 2 - 4 = 794
    // for the client. The result is never less than 1.
    const auto extra_width =
        2 * attributes.border_width + static_cast<int>(frame.size() == 4 ? frame[0] + frame[1] : 0);
    const auto extra_height =
        2 * attributes.border_width + static_cast<int>(frame.size() == 4 ? frame[2] + frame[3] : 0);
    XWindowChanges changes{};
    unsigned mask = 0;
    if ((change.flags & pos::no_move) == 0) {
      changes.x = change.x;
      changes.y = change.y;
      mask |= CWX | CWY;
    }
    if ((change.flags & pos::no_size) == 0) {
      changes.width = std::max(1, change.width - extra_width);
      changes.height = std::max(1, change.height - extra_height);
      mask |= CWWidth | CWHeight;
    }
    if (mask != 0) {
      XConfigureWindow(display, xid(change.window), mask, &changes);
    }
    // A missing insert_after raises the window to the top. Otherwise it is placed just below that
    // window.
    if ((change.flags & pos::no_z_order) == 0) {
      restack(display, xid(change.window),
              change.insert_after ? std::optional(xid(*change.insert_after)) : std::nullopt);
    }
    XFlush(display);
  }

  std::shared_ptr<Connection> connection_;
  ::Window root_;
  // Used under the connection's lock only.
  std::unique_ptr<WindowCache> cache_;
  // Both caches are mutable because const queries fill them; they are used only under the
  // connection's lock.
  mutable std::unordered_map<std::uint32_t, std::optional<std::string>> image_names_;
  mutable std::unordered_set<std::uint32_t> window_pids_;
  // The departure count last seen, compared with the cache's count to decide when to clear both
  // caches.
  mutable std::uint64_t departures_seen_ = 0;
  const PostToMain post_to_main_;
};

} // namespace

std::expected<std::unique_ptr<WindowSystem>, Error>
open_window_system(PostToMain post_to_main, const std::string& display_name) {
  // An empty name passes nullptr, so Xlib connects to the display named in DISPLAY.
  Display* display = XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str());
  if (display == nullptr) {
    return std::unexpected(
        Error{error_device_not_connected, "cannot open the X display " + display_name});
  }
  // The new system takes ownership of the display, which is closed when the last holder of its
  // Connection goes away.
  return std::make_unique<X11WindowSystem>(display, std::move(post_to_main));
}

} // namespace win::x11
