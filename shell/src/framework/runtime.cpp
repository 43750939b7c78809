/*
 * Implements the host that every App, Window and the backend call into. One mutex guards a
 * label-keyed map of window records, each with the current PageLink, whether a page was ever
 * opened, and an event handler. Callbacks, handlers and page closes are copied or moved out and
 * run after the lock is released. run calls setup once, runs the backend loop, and then ends every
 * window. Removing the last window requests an exit with code 0, which the run handler may
 * prevent.
 */
#include "framework/runtime.hpp"

#include <utility>

#include "framework/event_commands.hpp"
#include "framework/navigation.hpp"
#include "framework/page_link.hpp"

namespace framework {

Runtime::Runtime(Context context, std::unique_ptr<Backend> backend, StateMap states,
                 SetupHook setup, InvokeHandler invoke_handler, LinkOpener link_opener)
    : context_(std::move(context)), backend_(std::move(backend)), states_(std::move(states)),
      setup_(std::move(setup)), invoke_handler_(std::move(invoke_handler)),
      link_opener_(std::move(link_opener)), main_thread_(std::this_thread::get_id()),
      queue_([this] { backend_->wake(); }) {}

Runtime::~Runtime() {
  queue_.close();
  // The backend goes first: its windows may still refer to pages and to this host.
  backend_.reset();
  end_windows();
}

std::expected<void, Error> Runtime::start() {
  return backend_->start(*this);
}

int Runtime::run(RunEventHandler handler) {
  // The thread that runs the loop becomes the main thread, whichever thread built the Runtime;
  // on_main_thread compares against it from any thread.
  main_thread_ = std::this_thread::get_id();
  run_handler_ = std::move(handler);
  // setup is taken out and cleared, so a second run does not call it again.
  if (auto setup = std::exchange(setup_, nullptr)) {
    App app(shared_from_this());
    setup(app);
  }
  backend_->run_loop();
  queue_.close();
  end_windows();
  return exit_code_;
}

// The backend's windows went with its loop: a handle kept past the end finds none, and none is
// made anew.
void Runtime::end_windows() {
  std::map<std::string, WindowRecord, std::less<>> ended;
  {
    std::lock_guard lock(mutex_);
    // The flag is set in the same lock as the swap, so a create_window that checks it later is
    // refused instead of adding a record that nothing would end.
    loop_ended_ = true;
    ended.swap(windows_);
  }
  for (auto& [label, record] : ended) {
    if (record.page) {
      record.page->close();
    }
  }
}

std::shared_ptr<void> Runtime::state(std::type_index type) const {
  const auto found = states_.find(type);
  return found == states_.end() ? nullptr : found->second;
}

bool Runtime::has_window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::expected<void, Error> Runtime::create_window(const WindowSettings& settings) {
  // Capturing settings by reference holds because call_on_main waits until the work has run or
  // been dropped.
  return call_on_main<void>([this, &settings]() -> std::expected<void, Error> {
    {
      std::lock_guard lock(mutex_);
      if (loop_ended_) {
        return std::unexpected(Error{ErrorCode::main_loop_gone, std::string(main_loop_gone)});
      }
      // The label is reserved before the backend builds the window, so a second create with the
      // same label fails with label_in_use, and the backend's open_page during the build finds the
      // record.
      if (!windows_.try_emplace(settings.label).second) {
        return std::unexpected(
            Error{ErrorCode::label_in_use,
                  "a window labelled \"" + settings.label + "\" already exists"});
      }
    }
    auto built = backend_->create_window(settings);
    if (!built) {
      // A failed build first closes any page the backend opened during the attempt, then gives up
      // the reservation.
      close_page(settings.label);
      std::lock_guard lock(mutex_);
      windows_.erase(settings.label);
    }
    return built;
  });
}

void Runtime::set_window_handler(std::string_view label,
                                 std::function<void(const WindowEvent&)> handler) {
  std::lock_guard lock(mutex_);
  if (const auto found = windows_.find(label); found != windows_.end()) {
    found->second.on_event = std::move(handler);
  }
}

std::expected<void, Error> Runtime::emit_to(std::string_view label, std::string_view event,
                                            const Json& payload) {
  std::string payload_text;
  // The payload is written before any lock is taken; a throwing dump becomes unwritable_payload
  // instead of escaping.
  try {
    payload_text = payload.dump();
  } catch (const Json::exception& error) {
    return std::unexpected(Error{ErrorCode::unwritable_payload,
                                 std::string("cannot write the event payload: ") + error.what()});
  }
  std::shared_ptr<PageLink> page;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) {
      return std::unexpected(
          Error{ErrorCode::window_not_found, "window not found: " + std::string(label)});
    }
    page = found->second.page;
  }
  // A record with no page yet, a closed page, and an event refused for lack of room all come back
  // as the same page_gone error.
  if (!page || !page->emit(event, payload_text)) {
    return std::unexpected(
        Error{ErrorCode::page_gone, "window " + std::string(label) + " has no page"});
  }
  return {};
}

void Runtime::request_exit(std::optional<int> code) {
  // The event is passed by reference so the run handler can set exit_prevented on it.
  RunEvent event{.kind = RunEvent::Kind::exit_requested, .exit_code = code, .label = {}};
  send_run_event(event);
  if (!event.exit_prevented) {
    exit_code_ = code.value_or(0);
    backend_->quit();
  }
}

void Runtime::send_run_event(RunEvent& event) {
  if (run_handler_) {
    // App holds a shared pointer to this, so the Runtime must be owned by a shared_ptr when a run
    // event is sent.
    App app(shared_from_this());
    run_handler_(app, event);
  }
}

bool Runtime::on_main_thread() const {
  return std::this_thread::get_id() == main_thread_.load();
}

bool Runtime::post(std::function<void()> work) {
  return queue_.post(std::move(work));
}

std::size_t Runtime::run_posted() {
  return queue_.run_posted();
}

std::shared_ptr<PageLink> Runtime::open_page(std::string_view label, PageDelivery delivery) {
  // make moves delivery out, and each path below calls it once.
  const auto make = [&](bool reloaded) {
    return std::make_shared<PageLink>(
        std::string(label), std::move(delivery),
        [weak = weak_from_this()](std::function<void()> work) {
          const auto runtime = weak.lock();
          return runtime && runtime->post(std::move(work));
        },
        reloaded);
  };
  std::shared_ptr<PageLink> page;
  std::shared_ptr<PageLink> previous;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) {
      // With no record for the label, the backend gets a link that is already closed, so
      // everything pushed to it is refused.
      page = make(false);
      page->close();
      return page;
    }
    // The first page of a window gets reloaded false; every later one gets true, since had_page
    // stays set.
    page = make(std::exchange(found->second.had_page, true));
    previous = std::exchange(found->second.page, page);
  }
  if (previous) {
    previous->close();
  }
  return page;
}

void Runtime::close_page(std::string_view label) {
  std::shared_ptr<PageLink> previous;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = windows_.find(label); found != windows_.end()) {
      previous = std::exchange(found->second.page, nullptr);
    }
  }
  if (previous) {
    previous->close();
  }
}

void Runtime::invoke(const std::shared_ptr<PageLink>& page, std::string command, Json args,
                     std::uint64_t answer_id) {
  Invocation invocation{
      .command = command,
      .args = std::move(args),
      .window_label = page->label(),
      .page = page,
      .answer = Answer([page, answer_id](bool ok, std::string json_text) {
        // The answer is bound to this page's link: after a reload it is pushed to the closed link
        // and refused.
        page->push({PageMessage::Kind::answer, answer_id, ok, std::move(json_text)});
      }),
  };
  // Event commands are answered here and never reach the invoke handler.
  if (handle_event_command(context_, invocation)) {
    return;
  }
  const bool taken = invoke_handler_ && invoke_handler_(App(shared_from_this()), invocation);
  // A handler that took the command may answer later, so only an untaken, still pending call is
  // rejected, e.g. "Command foo not found".
  if (!taken && invocation.answer.pending()) {
    invocation.answer.reject(Json("Command " + command + " not found"));
  }
}

void Runtime::window_event(std::string_view label, const WindowEvent& event) {
  // The handler is copied out and run unlocked, so it may call back into the Runtime, for example
  // set_window_handler, without waiting on the mutex it holds.
  std::function<void(const WindowEvent&)> handler;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = windows_.find(label); found != windows_.end()) {
      handler = found->second.on_event;
    }
  }
  if (handler) {
    handler(event);
  }
}

void Runtime::new_window_requested(std::string_view address) {
  // Only http and https addresses reach the opener; no window is ever made for the request.
  if (link_opener_ && is_web_address(address)) {
    link_opener_(address);
  }
}

void Runtime::window_destroyed(std::string_view label) {
  WindowRecord record;
  bool last = false;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end()) {
      return;
    }
    // The record is moved out before the erase, so its page can be closed after the lock is
    // released.
    record = std::move(found->second);
    windows_.erase(found);
    last = windows_.empty();
  }
  if (record.page) {
    record.page->close();
  }
  RunEvent destroyed{
      .kind = RunEvent::Kind::window_destroyed, .exit_code = {}, .label = std::string(label)};
  send_run_event(destroyed);
  // The destroyed event is sent before the exit request, so the run handler sees the window go
  // before it is asked about exiting.
  if (last) {
    request_exit(std::nullopt);
  }
}

} // namespace framework
