/*
 * Windows are records in a map keyed by label and guarded by mutex_. Each record may own a Page
 * holding the PageLink that the host opened, the log of messages received and the answer callbacks
 * waiting by id. Test calls that need the main thread go through on_main, which runs them inline
 * or posts them to the host. Backend overrides log themselves to calls_ and may return an error
 * that fail() switched on. Messages reach a page through deliver on the sending thread. A busy
 * page holds them until set_page_busy releases them.
 */
#include "framework/memory/memory_backend.hpp"

#include "framework/page_link.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace framework::memory {
namespace {

// Formats an optional size for the call log, e.g. {400, 300} gives "400x300" and none gives "-".
std::string describe(std::optional<PhysicalSize> size) {
  return size ? std::to_string(size->width) + "x" + std::to_string(size->height) : "-";
}

std::string call(std::string_view operation, std::string_view label) {
  return std::string(operation) + " " + std::string(label);
}

// The error that a backend operation returns while fail() has switched its Failure on.
std::unexpected<Error> switched_off(std::string_view what, std::string_view label) {
  return std::unexpected(
      Error{ErrorCode::platform, std::string(what) + " failed for window " + std::string(label)});
}

} // namespace

// State of one window's current page. Invocations and listeners draw ids from next_callback,
// starting at 1. held and held_bytes collect what arrives while busy, and most_held_bytes keeps
// the peak of held_bytes.
struct MemoryBackend::Page {
  std::shared_ptr<PageLink> link;
  std::vector<PageMessage> log;
  std::size_t channel_bytes = 0;
  std::map<std::uint64_t, std::function<void(PageAnswer)>> pending;
  std::uint64_t next_callback = 1;
  bool busy = false;
  std::vector<PageMessage> held;
  std::size_t held_bytes = 0;
  std::size_t most_held_bytes = 0;
};

MemoryBackend::MemoryBackend() = default;

MemoryBackend::~MemoryBackend() = default;

std::future<PageAnswer> MemoryBackend::invoke(std::string_view label, std::string_view command,
                                              Json args) {
  // The promise is shared because std::function needs a copyable callable. If the page goes away
  // before answering, the stored callback and the last reference to the promise are destroyed,
  // which breaks the future.
  auto promise = std::make_shared<std::promise<PageAnswer>>();
  auto answer = promise->get_future();
  invoke(label, command, std::move(args),
         [promise](PageAnswer value) { promise->set_value(std::move(value)); });
  return answer;
}

void MemoryBackend::invoke(std::string_view label, std::string_view command, Json args,
                           std::function<void(PageAnswer)> on_answer) {
  std::shared_ptr<PageLink> link;
  std::uint64_t id = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found != windows_.end() && found->second.page) {
      auto& page = *found->second.page;
      id = page.next_callback++;
      page.pending.emplace(id, std::move(on_answer));
      link = page.link;
    }
  }
  // Without a page the callback is answered at once with ok false and a JSON string giving the
  // reason, and nothing is registered.
  if (!link) {
    on_answer({false, Json("no page in window " + std::string(label)).dump()});
    return;
  }
  // Dispatched outside the lock on the calling thread; the answer comes back through deliver
  // carrying this id.
  host_->invoke(link, std::string(command), std::move(args), id);
}

// Takes an id for the handler without registering a callback, then passes it to the listen
// command. Without a page the handler stays 0 and the invocation answers with the no-page error.
ListenHandle MemoryBackend::listen(std::string_view label, std::string_view event) {
  ListenHandle handle;
  {
    std::lock_guard lock(mutex_);
    if (const auto found = windows_.find(label); found != windows_.end() && found->second.page) {
      handle.handler = found->second.page->next_callback++;
    }
  }
  handle.answer = invoke(label, "plugin:event|listen",
                         {{"event", event}, {"target", label}, {"handler", handle.handler}});
  return handle;
}

void MemoryBackend::stop_logging() {
  std::lock_guard lock(mutex_);
  logging_ = false;
}

std::size_t MemoryBackend::channel_bytes(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found != windows_.end() && found->second.page ? found->second.page->channel_bytes : 0;
}

std::vector<PageMessage> MemoryBackend::page_log(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end() || !found->second.page) {
    return {};
  }
  return found->second.page->log;
}

// Setting busy only flags the page. Clearing it replays the held messages through receive, in
// order and under the lock, then runs their callbacks and notifies the link outside the lock, so a
// callback can call back into this backend.
void MemoryBackend::set_page_busy(std::string_view label, bool busy) {
  std::shared_ptr<PageLink> link;
  std::vector<std::pair<std::function<void(PageAnswer)>, PageMessage>> answers;
  std::size_t released = 0;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found == windows_.end() || !found->second.page) {
      return;
    }
    auto& page = *found->second.page;
    page.busy = busy;
    if (busy) {
      return;
    }
    link = page.link;
    // All held bytes are reported taken at once, e.g. held messages of 100 and 50 bytes release
    // 150.
    released = std::exchange(page.held_bytes, 0);
    for (auto& message : std::exchange(page.held, {})) {
      if (auto on_answer = receive(page, message)) {
        answers.emplace_back(std::move(on_answer), std::move(message));
      }
    }
  }
  for (auto& [on_answer, message] : answers) {
    on_answer({message.ok, std::move(message.data)});
  }
  if (link) {
    link->taken(released);
  }
}

std::size_t MemoryBackend::waiting_bytes(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found != windows_.end() && found->second.page ? found->second.page->held_bytes : 0;
}

std::size_t MemoryBackend::most_waiting_bytes(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  return found != windows_.end() && found->second.page ? found->second.page->most_held_bytes : 0;
}

// The link is copied under the lock and asked outside it; a window without a page gives 0.
std::size_t MemoryBackend::room_waiters(std::string_view label) const {
  std::shared_ptr<PageLink> link;
  {
    std::lock_guard lock(mutex_);
    const auto found = windows_.find(label);
    if (found != windows_.end() && found->second.page) {
      link = found->second.page->link;
    }
  }
  return link ? link->room_waiters() : 0;
}

void MemoryBackend::set_page_limits(PageLimits limits) {
  std::lock_guard lock(mutex_);
  page_limits_ = limits;
}

// Runs on the main thread, and a window closed meanwhile gets no page. open_page replaces the old
// Page, so its weak deliver target expires and its pending futures break.
void MemoryBackend::reload_page(std::string_view label) {
  on_main([this, label = std::string(label)] {
    if (window(label)) {
      open_page(label);
    }
  });
}

// The host closes the page before the record drops it, and dropping it destroys its pending
// callbacks.
void MemoryBackend::close_page(std::string_view label) {
  on_main([this, label = std::string(label)] {
    host_->close_page(label);
    std::lock_guard lock(mutex_);
    if (const auto found = windows_.find(label); found != windows_.end()) {
      found->second.page.reset();
    }
  });
}

void MemoryBackend::request_new_window(std::string_view label, std::string_view address) {
  on_main([this, label = std::string(label), address = std::string(address)] {
    if (window(label)) {
      host_->new_window_requested(address);
    }
  });
}

// The stored size changes under the lock, and the host hears of it after unlocking; a window
// already gone gets no event.
void MemoryBackend::inject_resize(std::string_view label, PhysicalSize size) {
  on_main([this, label = std::string(label), size] {
    {
      std::lock_guard lock(mutex_);
      const auto found = windows_.find(label);
      if (found == windows_.end()) {
        return;
      }
      found->second.state.size = size;
    }
    host_->window_event(label, {WindowEvent::Kind::resized, size});
  });
}

void MemoryBackend::close_window(std::string_view label) {
  on_main([this, label = std::string(label)] { remove_window(label); });
}

// Erasing first keeps at most one entry per Failure, so fail(x) twice and then fail(x, false)
// switches x off.
void MemoryBackend::fail(Failure which, bool failing) {
  std::lock_guard lock(mutex_);
  std::erase(failures_, which);
  if (failing) {
    failures_.push_back(which);
  }
}

// Repeats because running work may post more, and stops at the first round that ran nothing.
std::size_t MemoryBackend::pump() {
  std::size_t total = 0;
  while (const auto ran = host_->run_posted()) {
    total += ran;
  }
  return total;
}

std::optional<WindowState> MemoryBackend::window(std::string_view label) const {
  std::lock_guard lock(mutex_);
  const auto found = windows_.find(label);
  if (found == windows_.end()) {
    return std::nullopt;
  }
  return found->second.state;
}

std::vector<std::string> MemoryBackend::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// Only keeps the host. Methods that reach host_ need this call first.
std::expected<void, Error> MemoryBackend::start(BackendHost& host) {
  host_ = &host;
  return {};
}

// The flag is set under loop_mutex_, so a wake that comes before run_loop waits is not lost.
void MemoryBackend::wake() {
  std::lock_guard lock(loop_mutex_);
  work_waiting_ = true;
  loop_wake_.notify_all();
}

// Pumps with the lock released so that wake callers are not blocked. A wake during a pump sets
// work_waiting_ again and causes another round. quit takes effect only between rounds.
void MemoryBackend::run_loop() {
  std::unique_lock lock(loop_mutex_);
  while (!quit_) {
    if (std::exchange(work_waiting_, false)) {
      lock.unlock();
      pump();
      lock.lock();
    } else {
      loop_wake_.wait(lock);
    }
  }
}

void MemoryBackend::quit() {
  std::lock_guard lock(loop_mutex_);
  quit_ = true;
  loop_wake_.notify_all();
}

std::expected<void, Error> MemoryBackend::create_window(const WindowSettings& settings) {
  // Logged even when the build is switched to fail.
  log_call(call("create", settings.label));
  if (failing(Failure::window_build)) {
    return switched_off("building", settings.label);
  }
  // The source is copied under the lock and called outside it, so it may call back into the
  // backend.
  const auto source = [&] {
    std::lock_guard lock(mutex_);
    return handle_source_;
  }();
  const std::optional<std::int64_t> sourced =
      source ? std::optional(source(settings)) : std::nullopt;
  {
    std::lock_guard lock(mutex_);
    // operator[] creates the record for a new label; for an existing label it overwrites the state
    // and keeps the page until open_page replaces it.
    auto& state = windows_[settings.label].state;
    state.settings = settings;
    // Without a source, handles count up from next_handle_, one per window.
    state.native_handle = sourced ? *sourced : next_handle_++;
    // Fractional sizes are rounded to the nearest pixel, e.g. 399.6 by 300.2 becomes 400x300.
    state.size = {static_cast<std::uint32_t>(std::lround(settings.inner_size.width)),
                  static_cast<std::uint32_t>(std::lround(settings.inner_size.height))};
    state.focusable = settings.focusable;
  }
  // The page opens after the record exists, so open_page finds the record to attach the page to.
  open_page(settings.label);
  return {};
}

void MemoryBackend::set_handle_source(std::function<std::int64_t(const WindowSettings&)> source) {
  std::lock_guard lock(mutex_);
  handle_source_ = std::move(source);
}

std::expected<std::int64_t, Error> MemoryBackend::native_handle(std::string_view label) {
  log_call(call("native_handle", label));
  if (failing(Failure::native_handle)) {
    return switched_off("the native handle", label);
  }
  // value() throws std::bad_optional_access for an unknown label.
  return window(label).value().native_handle;
}

std::expected<PhysicalSize, Error> MemoryBackend::inner_size(std::string_view label) {
  log_call(call("inner_size", label));
  if (failing(Failure::inner_size)) {
    return switched_off("the inner size", label);
  }
  return window(label).value().size;
}

std::expected<void, Error> MemoryBackend::set_inner_size(std::string_view label,
                                                         PhysicalSize size) {
  log_call(call("set_inner_size", label) + " " + describe(size));
  if (failing(Failure::inner_size)) {
    return switched_off("the inner size", label);
  }
  bool changed = false;
  {
    std::lock_guard lock(mutex_);
    // The found iterator is not checked, so the label must name an existing window.
    auto& state = windows_.find(label)->second.state;
    // Only a real change posts an event; resizing 400x300 to 400x300 posts none.
    changed = state.size.width != size.width || state.size.height != size.height;
    state.size = size;
  }
  // As a real window reports its new size later, from the event loop.
  if (changed) {
    host_->post([this, label = std::string(label), size] {
      host_->window_event(label, {WindowEvent::Kind::resized, size});
    });
  }
  return {};
}

std::expected<void, Error> MemoryBackend::set_size_limits(std::string_view label,
                                                          std::optional<PhysicalSize> min,
                                                          std::optional<PhysicalSize> max) {
  log_call(call("set_size_limits", label) + " " + describe(min) + " " + describe(max));
  std::lock_guard lock(mutex_);
  auto& state = windows_.find(label)->second.state;
  state.min_size = min;
  state.max_size = max;
  return {};
}

std::expected<void, Error> MemoryBackend::set_focusable(std::string_view label, bool focusable) {
  log_call(call("set_focusable", label) + (focusable ? " true" : " false"));
  std::lock_guard lock(mutex_);
  windows_.find(label)->second.state.focusable = focusable;
  return {};
}

std::expected<void, Error> MemoryBackend::start_resize_drag(std::string_view label,
                                                            ResizeEdge edge) {
  // Any edge other than east is logged as west.
  log_call(call("start_resize_drag", label) + (edge == ResizeEdge::east ? " east" : " west"));
  if (failing(Failure::resize_drag)) {
    return switched_off("the resize drag", label);
  }
  return {};
}

std::expected<void, Error> MemoryBackend::destroy(std::string_view label) {
  log_call(call("destroy", label));
  // remove_window tells the host only when a record was erased, so a second destroy reports
  // nothing.
  remove_window(std::string(label));
  return {};
}

// On the main thread the work runs inline, before this returns; from any other thread it waits in
// the host's queue until pumped.
void MemoryBackend::on_main(std::function<void()> work) {
  if (host_->on_main_thread()) {
    work();
  } else {
    host_->post(std::move(work));
  }
}

void MemoryBackend::open_page(const std::string& label) {
  auto page = std::make_shared<Page>();
  // Limits are read when the page opens, so set_page_limits affects only later pages.
  const auto limits = [this] {
    std::lock_guard lock(mutex_);
    return page_limits_;
  }();
  // A page that stays stuck is reloaded at once, on the thread that found it out.
  auto link = host_->open_page(
      label, {.deliver = [this, weak = std::weak_ptr(page)](
                             std::span<PageMessage> batch) { deliver(weak, batch); },
              .on_main_thread = false,
              .limits = limits,
              .on_stuck = [this, label] { open_page(label); }});
  // If the window was removed while the link was opening, the new page is dropped along with the
  // link.
  std::lock_guard lock(mutex_);
  page->link = std::move(link);
  if (const auto found = windows_.find(label); found != windows_.end()) {
    found->second.page = std::move(page);
  }
}

// The record is erased under the lock and the host is told outside it, only when something was
// erased.
void MemoryBackend::remove_window(const std::string& label) {
  {
    std::lock_guard lock(mutex_);
    if (windows_.erase(label) == 0) {
      return;
    }
  }
  host_->window_destroyed(label);
}

// Each message is handled under a fresh lock. A busy page keeps the message and updates the peak.
// Otherwise receive logs it and picks out its callback, which runs unlocked. Only bytes that were
// not held count as taken, and they are reported once per batch, e.g. three held messages report
// 0.
void MemoryBackend::deliver(const std::weak_ptr<Page>& weak, std::span<PageMessage> batch) {
  const auto page = weak.lock();
  if (!page) {
    return;
  }
  std::size_t taken = 0;
  std::shared_ptr<PageLink> link;
  for (auto& message : batch) {
    std::function<void(PageAnswer)> on_answer;
    {
      std::lock_guard lock(mutex_);
      link = page->link;
      if (page->busy) {
        page->held_bytes += queued_bytes(message);
        page->most_held_bytes = std::max(page->most_held_bytes, page->held_bytes);
        page->held.push_back(std::move(message));
        continue;
      }
      on_answer = receive(*page, message);
    }
    taken += queued_bytes(message);
    if (on_answer) {
      on_answer({message.ok, std::move(message.data)});
    }
  }
  if (link) {
    link->taken(taken);
  }
}

// Channel messages add their data size. An answer removes its pending callback, so a second answer
// with the same id finds none. Every message kind is logged while logging_ is set.
std::function<void(PageAnswer)> MemoryBackend::receive(Page& page, const PageMessage& message) {
  std::function<void(PageAnswer)> on_answer;
  if (message.kind == PageMessage::Kind::channel) {
    page.channel_bytes += message.data.size();
  }
  if (message.kind == PageMessage::Kind::answer) {
    if (const auto found = page.pending.find(message.id); found != page.pending.end()) {
      on_answer = std::move(found->second);
      page.pending.erase(found);
    }
  }
  if (logging_) {
    page.log.push_back(message);
  }
  return on_answer;
}

void MemoryBackend::log_call(std::string call) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(call));
}

bool MemoryBackend::failing(Failure which) const {
  std::lock_guard lock(mutex_);
  return std::ranges::find(failures_, which) != failures_.end();
}

} // namespace framework::memory
