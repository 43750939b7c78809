// What a platform backend provides to the framework, and what the framework offers back to it.
// Window calls and the loop run on the main thread; `wake` may come from any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/framework.hpp"
#include "sync/clock.hpp"

namespace framework {

// One page-bound message. `data` is JSON text for answers and events, raw bytes for channels; a
// `ping` carries nothing for the page and asks only that its delivery be confirmed.
struct PageMessage {
  enum class Kind { answer, channel, event, ping };
  Kind kind = Kind::answer;
  std::uint64_t id = 0; // answer: the invocation's callback; channel: the channel; event: handler
  bool ok = true;       // answer: resolved or rejected
  std::string data;
};

// The bytes that quoting adds to one byte of text: a quote, a backslash and the control
// characters with a short escape take two bytes, the other control characters six.
inline std::size_t quoting_adds(char c) {
  switch (c) {
  case '"':
  case '\\':
  case '\b':
  case '\f':
  case '\n':
  case '\r':
  case '\t':
    return 1;
  default:
    return static_cast<unsigned char>(c) < 0x20 ? 5 : 0;
  }
}

// What one message costs while it waits for its page, as the page's link counts it. The text of
// an answer or an event travels to the page quoted, which escapes some of its bytes (a JSON body
// is answered as it came, its line breaks and tabs between values unescaped).
inline std::size_t queued_bytes(const PageMessage& message) {
  auto bytes = sizeof(PageMessage) + message.data.size();
  if (message.kind == PageMessage::Kind::answer || message.kind == PageMessage::Kind::event) {
    for (const char c : message.data) {
      bytes += quoting_adds(c);
    }
  }
  return bytes;
}

// What may wait for one page. Far above what a page that keeps up ever has waiting: a page that
// falls behind makes the channels' producers wait and has events beyond the limit refused, and
// one that leaves what was handed to it untaken for `stuck_after` counts as gone. A page that has
// confirmed nothing for `confirm_after` and has nothing out is asked for a confirmation, so that a
// page sent nothing is judged as well, `stuck_after` after its last sign.
struct PageLimits {
  std::size_t waiting_bytes = std::size_t{16} << 20;
  std::chrono::milliseconds stuck_after = std::chrono::seconds(60);
  std::chrono::milliseconds confirm_after = std::chrono::seconds(10);
  const concurrency::Clock* clock = &concurrency::real_clock();
};

// How a backend brings one page's messages to that page, in order: each call hands over the
// messages queued since the one before, which `deliver` may move from. The backend tells the
// page's link (`PageLink::taken`) once the page has confirmed their bytes.
struct PageDelivery {
  std::function<void(std::span<PageMessage>)> deliver;
  // True when `deliver` must run on the main thread; false runs it on the sending thread.
  bool on_main_thread = true;
  PageLimits limits{};
  // Any thread: what was handed over has stayed untaken for `stuck_after`. The backend makes
  // sure and brings the page back as after a crash; without it the link closes itself.
  std::function<void()> on_stuck{};
};

// The framework side, as a backend sees it.
class BackendHost {
public:
  virtual ~BackendHost() = default;
  virtual const Context& context() const = 0;
  virtual bool on_main_thread() const = 0;
  virtual bool post(std::function<void()> work) = 0;
  // Main thread: runs the closures posted so far, in order; returns how many ran.
  virtual std::size_t run_posted() = 0;
  // Main thread: a new page in the window replaces (and ends) the previous one.
  virtual std::shared_ptr<PageLink> open_page(std::string_view label, PageDelivery delivery) = 0;
  virtual void close_page(std::string_view label) = 0;
  // An invocation that passed the backend's access gate.
  virtual void invoke(const std::shared_ptr<PageLink>& page, std::string command, Json args,
                      std::uint64_t answer_id) = 0;
  virtual void window_event(std::string_view label, const WindowEvent& event) = 0;
  // Main thread: a page asked for a new window at `address`; none is opened.
  virtual void new_window_requested(std::string_view address) = 0;
  virtual void window_destroyed(std::string_view label) = 0;
};

// The hooks behind App and Window, which hold the shared policy (the hop to the main thread, the
// label check, the pages' bookkeeping) in the Runtime. Unlike the window system's, these hooks are
// public: the backend is an object of its own that the Runtime owns and alone calls, and tests
// drive the in-memory backend as the platform would.
class Backend {
public:
  // Closes the windows without reporting them to the host.
  virtual ~Backend() = default;
  // The webview runtime's name, as the shell's records report it.
  virtual std::string_view runtime_name() const = 0;
  virtual std::expected<void, Error> start(BackendHost& host) = 0;
  // Any thread: posted work is waiting for the main thread.
  virtual void wake() = 0;
  // Runs the event loop until `quit`.
  virtual void run_loop() = 0;
  virtual void quit() = 0;

  virtual std::expected<void, Error> create_window(const WindowSettings& settings) = 0;
  virtual std::expected<std::int64_t, Error> native_handle(std::string_view label) = 0;
  virtual std::expected<PhysicalSize, Error> inner_size(std::string_view label) = 0;
  virtual std::expected<void, Error> set_inner_size(std::string_view label, PhysicalSize size) = 0;
  virtual std::expected<void, Error> set_size_limits(std::string_view label,
                                                     std::optional<PhysicalSize> min,
                                                     std::optional<PhysicalSize> max) = 0;
  virtual std::expected<void, Error> set_focusable(std::string_view label, bool focusable) = 0;
  virtual std::expected<void, Error> start_resize_drag(std::string_view label, ResizeEdge edge) = 0;
  virtual std::expected<void, Error> destroy(std::string_view label) = 0;
};

} // namespace framework
