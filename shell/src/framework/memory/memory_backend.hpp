// An in-memory backend for tests: windows are records, pages are logs of the messages sent to
// them, and the main thread's posted work runs only when the test pumps it (or inside run()).
// The test API acts as the user and as the page; calls that need the main thread and come from
// another thread are posted there.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/backend.hpp"

namespace framework::memory {

struct PageAnswer {
  bool ok = false;
  std::string json;
};

struct ListenHandle {
  std::uint64_t handler = 0; // the id that this listener's event messages carry
  std::future<PageAnswer> answer;
};

struct WindowState {
  WindowSettings settings;
  std::int64_t native_handle = 0;
  PhysicalSize size;
  std::optional<PhysicalSize> min_size;
  std::optional<PhysicalSize> max_size;
  bool focusable = false;
};

enum class Failure { window_build, native_handle, inner_size, resize_drag };

class MemoryBackend final : public Backend {
public:
  MemoryBackend();
  ~MemoryBackend() override;

  // As the page of a window. The invocation is dispatched on the calling thread (as the main
  // thread dispatches a real page's invocations); page-bound messages are logged, and answers
  // handed over, at once on a thread that sends them, in the page's order.
  // A page that goes away first breaks the future (get() throws std::future_error); the
  // callback form is then never called.
  std::future<PageAnswer> invoke(std::string_view label, std::string_view command,
                                 Json args = Json::object());
  void invoke(std::string_view label, std::string_view command, Json args,
              std::function<void(PageAnswer)> on_answer);
  ListenHandle listen(std::string_view label, std::string_view event);
  // Every message sent to the window's current page, in arrival order.
  std::vector<PageMessage> page_log(std::string_view label) const;
  // The bytes of every channel message that the window's current page received.
  std::size_t channel_bytes(std::string_view label) const;
  // From now on no message is logged: answers still reach their callbacks and channel bytes are
  // still counted (for benchmarks, where a copy of every message would cost more than the page).
  void stop_logging();
  // As a page whose thread is busy: what is sent to it waits, neither logged nor answered, until
  // it is free again; then it arrives in order. One that stays busy past its limits' time is
  // reloaded, as a real backend reloads a page whose process hangs.
  void set_page_busy(std::string_view label, bool busy);
  // The bytes sent to the window's page that it has not taken yet (as the page's link counts
  // them), and the most that ever waited at once.
  std::size_t waiting_bytes(std::string_view label) const;
  std::size_t most_waiting_bytes(std::string_view label) const;
  // How many producers wait for room in the window's page.
  std::size_t room_waiters(std::string_view label) const;
  // The limits of the pages opened from now on.
  void set_page_limits(PageLimits limits);
  // A new page replaces the current one (like a reload); closing leaves the window without one.
  void reload_page(std::string_view label);
  void close_page(std::string_view label);

  // As the page: window.open, or a click on a link with target _blank.
  void request_new_window(std::string_view label, std::string_view address);

  // As the user and the window system.
  void inject_resize(std::string_view label, PhysicalSize size);
  void close_window(std::string_view label);
  void fail(Failure which, bool failing = true);
  // Where the native handles of new windows come from (a window system of the test's own, so
  // that both know the same windows); counted up from a fixed value otherwise.
  void set_handle_source(std::function<std::int64_t(const WindowSettings&)> source);

  // Main thread: runs posted work until none is left; returns how many closures ran.
  std::size_t pump();

  std::optional<WindowState> window(std::string_view label) const;
  // Window operations as the framework asked for them, e.g. "set_inner_size sidebar-1 400x300".
  std::vector<std::string> calls() const;

  std::string_view runtime_name() const override { return "memory"; }
  std::expected<void, Error> start(BackendHost& host) override;
  void wake() override;
  void run_loop() override;
  void quit() override;
  std::expected<void, Error> create_window(const WindowSettings& settings) override;
  std::expected<std::int64_t, Error> native_handle(std::string_view label) override;
  std::expected<PhysicalSize, Error> inner_size(std::string_view label) override;
  std::expected<void, Error> set_inner_size(std::string_view label, PhysicalSize size) override;
  std::expected<void, Error> set_size_limits(std::string_view label,
                                             std::optional<PhysicalSize> min,
                                             std::optional<PhysicalSize> max) override;
  std::expected<void, Error> set_focusable(std::string_view label, bool focusable) override;
  std::expected<void, Error> start_resize_drag(std::string_view label, ResizeEdge edge) override;
  std::expected<void, Error> destroy(std::string_view label) override;

private:
  struct Page;
  struct Record {
    WindowState state;
    std::shared_ptr<Page> page;
  };

  void on_main(std::function<void()> work);
  void open_page(const std::string& label);
  void remove_window(const std::string& label);
  void deliver(const std::weak_ptr<Page>& page, std::span<PageMessage> batch);
  // Under the lock: logs the message and returns its answer's callback, if it has one.
  std::function<void(PageAnswer)> receive(Page& page, const PageMessage& message);
  void log_call(std::string call);
  bool failing(Failure which) const;

  BackendHost* host_ = nullptr;
  mutable std::mutex mutex_;
  std::map<std::string, Record, std::less<>> windows_;
  std::vector<std::string> calls_;
  std::vector<Failure> failures_;
  std::int64_t next_handle_ = 0x200001;
  std::function<std::int64_t(const WindowSettings&)> handle_source_;
  bool logging_ = true;
  PageLimits page_limits_;

  std::mutex loop_mutex_;
  std::condition_variable loop_wake_;
  bool work_waiting_ = false;
  bool quit_ = false;
};

} // namespace framework::memory
