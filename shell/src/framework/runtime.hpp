// The running application behind every App, Window and backend: managed state, windows and their
// pages, the main thread's queue, the invocation path and the run events.
#pragma once

#include <atomic>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <typeindex>
#include <unordered_map>

#include "framework/backend.hpp"
#include "framework/framework.hpp"
#include "framework/main_queue.hpp"

namespace framework {

using StateMap = std::unordered_map<std::type_index, std::shared_ptr<void>>;

// Must be owned by a shared_ptr: run, invoke and send_run_event call shared_from_this, and
// open_page hands its links a weak_from_this.
class Runtime final : public BackendHost, public std::enable_shared_from_this<Runtime> {
public:
  Runtime(Context context, std::unique_ptr<Backend> backend, StateMap states, SetupHook setup,
          InvokeHandler invoke_handler, LinkOpener link_opener);
  ~Runtime() override;
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::expected<void, Error> start();
  int run(RunEventHandler handler);

  std::shared_ptr<void> state(std::type_index type) const;
  bool has_window(std::string_view label) const;
  std::expected<void, Error> create_window(const WindowSettings& settings);
  void set_window_handler(std::string_view label, std::function<void(const WindowEvent&)> handler);
  std::expected<void, Error> emit_to(std::string_view label, std::string_view event,
                                     const Json& payload);
  void request_exit(std::optional<int> code);
  Backend& backend() { return *backend_; }

  // Runs `work` on the main thread (at once when already there) and waits for its result.
  template <class T>
  std::expected<T, Error> call_on_main(std::function<std::expected<T, Error>()> work);
  // Main thread: a window call, refused when no window has the label.
  template <class T>
  std::expected<T, Error> window_call(std::string_view label,
                                      std::function<std::expected<T, Error>()> work);

  const Context& context() const override { return context_; }
  bool on_main_thread() const override;
  bool post(std::function<void()> work) override;
  std::size_t run_posted() override;
  std::shared_ptr<PageLink> open_page(std::string_view label, PageDelivery delivery) override;
  void close_page(std::string_view label) override;
  void invoke(const std::shared_ptr<PageLink>& page, std::string command, Json args,
              std::uint64_t answer_id) override;
  void window_event(std::string_view label, const WindowEvent& event) override;
  void new_window_requested(std::string_view address) override;
  void window_destroyed(std::string_view label) override;

private:
  struct WindowRecord {
    // Null until the backend opens a page for the window, and again after close_page.
    std::shared_ptr<PageLink> page;
    // Set with the first page and never cleared, so every later page of the window is marked
    // reloaded.
    bool had_page = false;
    std::function<void(const WindowEvent&)> on_event;
  };

  void send_run_event(RunEvent& event);
  void end_windows();

  const Context context_;
  std::unique_ptr<Backend> backend_;
  const StateMap states_;
  SetupHook setup_;
  const InvokeHandler invoke_handler_;
  const LinkOpener link_opener_;
  RunEventHandler run_handler_;
  // Atomic because run writes it while on_main_thread reads it from any thread.
  std::atomic<std::thread::id> main_thread_;
  MainQueue queue_;
  // Set by request_exit when the exit is not prevented, and returned by run.
  int exit_code_ = 0;

  mutable std::mutex mutex_;
  std::map<std::string, WindowRecord, std::less<>> windows_;
  // No window is made once the loop has ended.
  bool loop_ended_ = false;
};

// Shared by create_window after the loop's end and by a call whose posted work was dropped, so
// both failures read alike.
inline constexpr std::string_view main_loop_gone = "the main loop is gone";

template <class T>
std::expected<T, Error> Runtime::call_on_main(std::function<std::expected<T, Error>()> work) {
  // On the main thread the work runs inline; posting it and then waiting would block the loop that
  // must run it.
  if (on_main_thread()) {
    return work();
  }
  // Answers the waiter even when the queue drops the closure unrun.
  struct Call {
    std::promise<std::expected<T, Error>> promise;
    // Set only after the value is stored; the destructor runs when the last owner, the posted
    // closure, is destroyed, whether it ran or not.
    bool done = false;
    ~Call() {
      if (!done) {
        promise.set_value(
            std::unexpected(Error{ErrorCode::main_loop_gone, std::string(main_loop_gone)}));
      }
    }
  };
  auto call = std::make_shared<Call>();
  auto result = call->promise.get_future();
  post([call, work = std::move(work)] {
    call->promise.set_value(work());
    call->done = true;
  });
  // The caller drops its own reference, so only the closure keeps Call alive. Otherwise a dropped
  // closure would not answer the waiter, and get would wait forever.
  call.reset();
  return result.get();
}

template <class T>
std::expected<T, Error> Runtime::window_call(std::string_view label,
                                             std::function<std::expected<T, Error>()> work) {
  // The label is checked on the main thread at the work's turn, so a window destroyed in the
  // meantime gives window_not_found.
  return call_on_main<T>([this, label = std::string(label), work = std::move(work)] {
    if (!has_window(label)) {
      return std::expected<T, Error>(
          std::unexpect, Error{ErrorCode::window_not_found, "window not found: " + label});
    }
    return work();
  });
}

} // namespace framework
