// The webview application framework: managed state, commands from pages, events and byte
// channels to pages, windows, and the run loop. Backends (GTK + WebKitGTK, in-memory) sit
// behind `Backend`; nothing outside this folder knows which one runs.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/context.hpp"
#include "framework/error.hpp"

namespace framework {

using Json = nlohmann::json;

class Runtime;
class PageLink;
class Backend;

// One-shot answer to a page's invocation, usable from any thread. An answer dropped unanswered
// rejects, so a page never waits forever. A second answer is a programming fault.
class Answer {
public:
  using Deliver = std::function<void(bool ok, std::string json_text)>;

  Answer() = default;
  explicit Answer(Deliver deliver);
  Answer(Answer&&) noexcept;
  Answer& operator=(Answer&&) noexcept;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer();

  // Resolves with a value written as compact JSON text (a value that cannot be written rejects
  // with the writer's error text).
  void resolve(const Json& value);
  void resolve_text(std::string json_text);
  // Rejects with a JSON value; error texts are passed as JSON strings.
  void reject(const Json& value);
  bool pending() const { return static_cast<bool>(deliver_); }

private:
  void finish(bool ok, std::string json_text);
  Deliver deliver_;
};

// Whether a page takes more: `full` while too much waits for it, `gone` once it is closed or has
// taken nothing for too long.
enum class PageRoom { room, full, gone };

// Ordered byte channel from a command to the page that created it. Each send reaches the page as
// one message, neither split nor joined with another (an empty one too). Messages sent before the
// command's answer reach the page before that answer.
class Channel {
public:
  Channel(std::shared_ptr<PageLink> page, std::uint64_t id);
  // False once the page is gone. A send is never refused for want of room: a producer that can
  // wait asks `room` first.
  bool send(std::string bytes) const;
  PageRoom room() const;
  // Calls `on_room` once a full page has taken enough of what waits for it, or is gone; at once
  // when it is not full. Any thread. Returns the waiter for `forget_room_waiter` (0 when called
  // at once).
  std::uint64_t when_room(std::function<void()> on_room) const;
  // A producer that waits no more (it ended) holds no room for itself.
  void forget_room_waiter(std::uint64_t waiter) const;
  std::uint64_t id() const { return id_; }

private:
  std::shared_ptr<PageLink> page_;
  std::uint64_t id_;
};

// A command invocation as a page made it.
struct Invocation {
  std::string command;
  Json args = Json::object();
  std::string window_label;
  std::shared_ptr<PageLink> page;
  Answer answer;

  // Resolves a "__CHANNEL__:<n>" argument text to a channel of the calling page.
  std::expected<Channel, Error> channel(std::string_view argument_text) const;
};

class App;

// Returns true when it took the invocation; false leaves it to the framework's not-found answer.
using InvokeHandler = std::function<bool(const App&, Invocation&)>;

struct LogicalSize {
  double width = 0;
  double height = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct WindowSettings {
  std::string label;
  std::string url = "index.html"; // relative addresses are served from the asset table
  std::string title;
  std::string class_name;
  bool resizable = true;
  bool visible = true;
  bool decorations = true;
  bool focused = true;
  bool focusable = true;
  bool skip_taskbar = false;
  bool shadow = true;
  bool drag_drop = true;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_inner_size;
  std::optional<LogicalSize> max_inner_size;
  std::optional<LogicalPosition> position;
  std::optional<std::string> data_dir;
  // Run in the main frame at document start, before the page's own scripts, in this order.
  std::vector<std::string> init_scripts;
  // Shown in place of the page from the death of its web process until a page has loaded again.
  std::string reconnecting_text;
};

enum class ResizeEdge { east, west };

struct WindowEvent {
  enum class Kind { resized, other };
  Kind kind = Kind::other;
  PhysicalSize size; // resized: the new inner size
};

struct RunEvent {
  enum class Kind { exit_requested, window_destroyed, other };
  Kind kind = Kind::other;
  std::optional<int> exit_code; // exit_requested
  std::string label;            // window_destroyed
  // Exit requested: keeps the loop running.
  void prevent_exit() { exit_prevented = true; }
  bool exit_prevented = false;
};

// A window by label. Calls from any thread; window work runs on the main thread.
class Window {
public:
  Window(std::shared_ptr<Runtime> runtime, std::string label);
  const std::string& label() const { return label_; }

  std::expected<std::int64_t, Error> native_handle() const;
  std::expected<PhysicalSize, Error> inner_size() const;
  std::expected<void, Error> set_inner_size(PhysicalSize size) const;
  std::expected<void, Error> set_size_limits(std::optional<PhysicalSize> min,
                                             std::optional<PhysicalSize> max) const;
  std::expected<void, Error> set_focusable(bool focusable) const;
  std::expected<void, Error> start_resize_drag(ResizeEdge edge) const;
  std::expected<void, Error> destroy() const;
  // Registers the handler of this window's events; called on the main thread.
  void on_window_event(std::function<void(const WindowEvent&)> handler) const;

private:
  std::shared_ptr<Runtime> runtime_;
  std::string label_;
};

using SetupHook = std::function<void(App&)>;
// Hands a closure to the main thread's loop; false when it was dropped unrun.
using PostToMain = std::function<bool(std::function<void()>)>;
// Opens a web address in the desktop's browser; called on the main thread.
using LinkOpener = std::function<void(std::string_view address)>;
using RunEventHandler = std::function<void(App&, RunEvent&)>;

// The application handle; cheap to copy; every thread keeps its own copy.
class App {
public:
  explicit App(std::shared_ptr<Runtime> runtime);

  template <class T> std::shared_ptr<T> state() const {
    return std::static_pointer_cast<T>(state_of(typeid(T), true));
  }
  template <class T> std::shared_ptr<T> try_state() const {
    return std::static_pointer_cast<T>(state_of(typeid(T), false));
  }

  // Emits `payload` on `event` to the page of one window.
  std::expected<void, Error> emit_to(std::string_view label, std::string_view event,
                                     const Json& payload) const;
  std::optional<Window> window(std::string_view label) const;
  // Builds a window on the main thread and waits for it; refuses a label in use.
  std::expected<Window, Error> create_window(WindowSettings settings) const;
  // Hands a closure to the main thread's loop; false when the loop is gone.
  bool run_on_main(std::function<void()> work) const;
  void exit(int code) const;
  const Context& context() const;
  // The name of the webview runtime behind the windows.
  std::string_view runtime_name() const;

private:
  friend int run(App& app, RunEventHandler handler);
  std::shared_ptr<void> state_of(std::type_index type, bool required) const;
  std::shared_ptr<Runtime> runtime_;
};

class Builder {
public:
  Builder();
  Builder(Builder&&) noexcept;
  Builder& operator=(Builder&&) noexcept;
  ~Builder();
  // False when a value of that type is already registered.
  template <class T> bool manage(std::shared_ptr<T> value) {
    return manage_any(typeid(T), std::move(value));
  }
  void setup(SetupHook hook);
  void invoke_handler(InvokeHandler handler);
  // Where a page's request for a new window goes when it names a web address (window.open, a
  // link with target _blank); no webview window is ever opened for it. Without an opener such
  // requests are dropped.
  void link_opener(LinkOpener opener);
  // For parts made before the application (a platform layer): posts to the main thread of the
  // application this builder builds; refused before the build and once the loop is gone.
  PostToMain main_thread_poster() const;
  std::expected<App, Error> build(Context context, std::unique_ptr<Backend> backend);

private:
  bool manage_any(std::type_index type, std::shared_ptr<void> value);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// Runs the event loop with the run-event handler; returns only when the loop ends, with the
// exit code of the exit request that ended it (0 when it carried none).
int run(App& app, RunEventHandler handler);

} // namespace framework
