/*
 * Keeps a fake window system in memory behind one mutex: records are keyed by handle, a separate
 * top-first list gives the stacking, and the do_ queries read both. Position and show changes go
 * through submit, which logs them in calls_ and either applies them at once or, while held, queues
 * them in pending_ until pump applies them. A size change found by apply is passed to report,
 * which runs the size hook only after the lock is let go, so the hook may call back in.
 */
#include "win/memory/memory_window_system.hpp"

#include <algorithm>
#include <utility>

#include "win/nearest_monitor.hpp"

namespace win::memory {
namespace {

// Where the production desktop puts a minimised window, and its size there.
constexpr Rect minimised_rect{-32000, -32000, -32000 + 160, -32000 + 28};

} // namespace

// Handles start from next_handle_'s first value and step by 0x10, so each call answers a handle
// not used before; the new window goes to the front of stacking_, the top.
Handle MemoryWindowSystem::add_window(WindowSpec spec) {
  std::lock_guard lock(mutex_);
  const Handle handle = next_handle_;
  next_handle_ += 0x10;
  windows_[handle] = Record{std::move(spec), std::nullopt};
  stacking_.insert(stacking_.begin(), handle);
  return handle;
}

void MemoryWindowSystem::destroy_window(Handle window) {
  std::lock_guard lock(mutex_);
  windows_.erase(window);
  std::erase(stacking_, window);
}

// The change runs under the lock, so it must not call back into this system; an unknown handle
// runs nothing.
void MemoryWindowSystem::update(Handle window, const std::function<void(WindowSpec&)>& change) {
  std::lock_guard lock(mutex_);
  if (auto* record = find(window)) {
    change(record->spec);
  }
}

void MemoryWindowSystem::minimise(Handle window, bool keep_rect) {
  std::lock_guard lock(mutex_);
  auto* record = find(window);
  // A second minimise returns here, so restored_rect keeps the rectangle from before the first one
  // rather than the off-screen one.
  if (record == nullptr || record->spec.iconic) {
    return;
  }
  record->spec.iconic = true;
  if (!keep_rect) {
    record->restored_rect = record->spec.rect;
    record->spec.rect = minimised_rect;
  }
}

void MemoryWindowSystem::restore(Handle window) {
  std::lock_guard lock(mutex_);
  auto* record = find(window);
  if (record == nullptr) {
    return;
  }
  record->spec.iconic = false;
  // The exchange empties restored_rect, so a later restore with no new minimise leaves the
  // rectangle alone; after a minimise with keep_rect nothing was saved and the rectangle stays as
  // it was.
  if (record->restored_rect) {
    record->spec.rect = *std::exchange(record->restored_rect, std::nullopt);
  }
}

void MemoryWindowSystem::raise(Handle window) {
  std::lock_guard lock(mutex_);
  move_below(window, std::nullopt);
}

void MemoryWindowSystem::set_foreground(std::optional<Handle> window) {
  std::lock_guard lock(mutex_);
  foreground_ = window;
}

void MemoryWindowSystem::set_image_name(std::uint32_t pid, std::optional<std::string> image_name) {
  std::lock_guard lock(mutex_);
  // A nullopt name erases the entry, so do_process_image_name then answers nothing for this pid.
  if (image_name) {
    images_[pid] = std::move(*image_name);
  } else {
    images_.erase(pid);
  }
}

void MemoryWindowSystem::add_monitor(Monitor monitor) {
  std::lock_guard lock(mutex_);
  monitors_.push_back(monitor);
}

void MemoryWindowSystem::fail_enumeration_after(std::optional<std::size_t> windows) {
  std::lock_guard lock(mutex_);
  fail_after_ = windows;
}

void MemoryWindowSystem::queue_pid_answers(Handle window, std::vector<std::uint32_t> answers) {
  std::lock_guard lock(mutex_);
  pid_answers_[window] = std::move(answers);
}

void MemoryWindowSystem::hold_changes(bool held) {
  std::lock_guard lock(mutex_);
  held_ = held;
}

// Takes the whole queue under the lock, applies it in order, then reports size changes outside the
// lock; two held PosCalls and one ShowCall answer 3. Calls submitted during reporting, while still
// held, wait for the next pump.
std::size_t MemoryWindowSystem::pump() {
  std::vector<Call> pending;
  std::vector<Resized> resized;
  {
    std::lock_guard lock(mutex_);
    pending.swap(pending_);
    for (const auto& call : pending) {
      resized.push_back(apply(call));
    }
  }
  for (const auto& change : resized) {
    report(change);
  }
  return pending.size();
}

void MemoryWindowSystem::on_size_change(
    std::function<void(Handle, std::int32_t, std::int32_t)> hook) {
  std::lock_guard lock(mutex_);
  size_hook_ = std::move(hook);
}

std::vector<Handle> MemoryWindowSystem::stacking() const {
  std::lock_guard lock(mutex_);
  return stacking_;
}

std::optional<WindowSpec> MemoryWindowSystem::window(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record ? std::optional(record->spec) : std::nullopt;
}

std::vector<Call> MemoryWindowSystem::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void MemoryWindowSystem::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

std::size_t MemoryWindowSystem::next_window_calls() const {
  std::lock_guard lock(mutex_);
  return next_window_calls_;
}

// Walks a copy of the stacking taken under the lock, so visit may call back into the system
// without disturbing the walk. With fail_after 2, two windows are visited and then false is
// answered; a fail_after at or past the window count, or a visit answering false, ends with true.
bool MemoryWindowSystem::do_enum_windows(const std::function<bool(Handle)>& visit) const {
  std::vector<Handle> order;
  std::optional<std::size_t> fail_after;
  {
    std::lock_guard lock(mutex_);
    order = stacking_;
    fail_after = fail_after_;
  }
  for (std::size_t index = 0; index < order.size(); ++index) {
    if (fail_after && index == *fail_after) {
      return false;
    }
    if (!visit(order[index])) {
      break;
    }
  }
  return true;
}

std::uint32_t MemoryWindowSystem::do_window_process_id(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  if (record == nullptr) {
    return 0;
  }
  // Queued answers come first, front first: a queue {7, 9} on a window whose pid is 5 answers 7,
  // then 9, then 5 from then on.
  if (auto answers = pid_answers_.find(window);
      answers != pid_answers_.end() && !answers->second.empty()) {
    const auto answer = answers->second.front();
    answers->second.erase(answers->second.begin());
    return answer;
  }
  return record->spec.pid;
}

std::optional<std::string> MemoryWindowSystem::do_process_image_name(std::uint32_t pid) const {
  std::lock_guard lock(mutex_);
  const auto image = images_.find(pid);
  return image == images_.end() ? std::nullopt : std::optional(image->second);
}

std::optional<Rect> MemoryWindowSystem::do_window_rect(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record ? std::optional(record->spec.rect) : std::nullopt;
}

std::optional<Handle> MemoryWindowSystem::do_window_owner(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record ? record->spec.owner : std::nullopt;
}

std::u16string MemoryWindowSystem::do_window_text(Handle window, std::size_t buffer_units) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  if (record == nullptr || buffer_units == 0) {
    return {};
  }
  // buffer_units counts room for a terminator, so at most buffer_units - 1 units come back: a
  // buffer of 5 for the title "Hello world" answers "Hell".
  return record->spec.title.substr(0, buffer_units - 1);
}

bool MemoryWindowSystem::do_is_window_visible(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record != nullptr && record->spec.visible;
}

bool MemoryWindowSystem::do_is_window(Handle window) const {
  std::lock_guard lock(mutex_);
  return find(window) != nullptr;
}

bool MemoryWindowSystem::do_is_iconic(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record != nullptr && record->spec.iconic;
}

std::optional<Handle> MemoryWindowSystem::do_foreground_window() const {
  std::lock_guard lock(mutex_);
  return foreground_;
}

std::optional<Handle> MemoryWindowSystem::do_next_window(Handle window) const {
  std::lock_guard lock(mutex_);
  ++next_window_calls_;
  const auto at = std::find(stacking_.begin(), stacking_.end(), window);
  if (at == stacking_.end() || std::next(at) == stacking_.end()) {
    return std::nullopt;
  }
  return *std::next(at);
}

std::optional<Rect> MemoryWindowSystem::do_monitor_work_area(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  // nearest_monitor needs at least one area, so no monitors answer nothing before it is called.
  if (record == nullptr || monitors_.empty()) {
    return std::nullopt;
  }
  std::vector<Rect> areas;
  for (const auto& monitor : monitors_) {
    areas.push_back(monitor.area);
  }
  return monitors_[nearest_monitor(record->spec.rect, areas)].work;
}

std::uint32_t MemoryWindowSystem::do_dpi_for_window(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record ? record->spec.dpi : 0;
}

std::optional<std::uint32_t> MemoryWindowSystem::do_window_ex_style(Handle window) const {
  std::lock_guard lock(mutex_);
  const auto* record = find(window);
  return record ? std::optional(record->spec.ex_style) : std::nullopt;
}

std::expected<void, Error> MemoryWindowSystem::do_set_window_ex_style(Handle window,
                                                                      std::uint32_t style) {
  std::lock_guard lock(mutex_);
  auto* record = find(window);
  if (record == nullptr) {
    return std::unexpected(invalid_window_handle());
  }
  // Logged only once the handle is known; an unknown handle is refused and not logged.
  calls_.push_back(StyleCall{window, style});
  record->spec.ex_style = style;
  return {};
}

std::expected<void, Error>
MemoryWindowSystem::do_set_window_pos(Handle window, std::optional<Handle> insert_after,
                                      std::int32_t x, std::int32_t y, std::int32_t width,
                                      std::int32_t height, std::uint32_t flags) {
  {
    // The lock is let go before submit, which takes it again; a window destroyed in between is
    // skipped by apply.
    std::lock_guard lock(mutex_);
    if (find(window) == nullptr) {
      return std::unexpected(invalid_window_handle());
    }
  }
  submit(PosCall{window, insert_after, x, y, width, height, flags});
  return {};
}

void MemoryWindowSystem::do_show_window(Handle window, ShowCommand command) {
  // No handle check here: submit logs the call even for an unknown window, and apply then skips
  // it.
  submit(ShowCall{window, command});
}

std::expected<void, Error>
MemoryWindowSystem::do_set_corner_preference(Handle window, CornerPreference preference) {
  std::lock_guard lock(mutex_);
  if (find(window) == nullptr) {
    return std::unexpected(invalid_window_handle());
  }
  calls_.push_back(CornerCall{window, preference});
  return {};
}

void MemoryWindowSystem::do_shell_open(std::string_view url) {
  std::lock_guard lock(mutex_);
  calls_.push_back(OpenCall{std::string(url)});
}

const MemoryWindowSystem::Record* MemoryWindowSystem::find(Handle window) const {
  const auto record = windows_.find(window);
  return record == windows_.end() ? nullptr : &record->second;
}

MemoryWindowSystem::Record* MemoryWindowSystem::find(Handle window) {
  const auto record = windows_.find(window);
  return record == windows_.end() ? nullptr : &record->second;
}

// Removes the window and puts it just below insert_after; with no insert_after, or one not in the
// stacking, it goes to the top. For [A, B, C], move_below(C, A) gives [A, C, B]. An unknown
// window, or one placed after itself, changes nothing.
void MemoryWindowSystem::move_below(Handle window, std::optional<Handle> insert_after) {
  if (find(window) == nullptr || insert_after == window) {
    return;
  }
  std::erase(stacking_, window);
  auto at = stacking_.begin();
  if (insert_after) {
    at = std::find(stacking_.begin(), stacking_.end(), *insert_after);
    at = at == stacking_.end() ? stacking_.begin() : std::next(at);
  }
  stacking_.insert(at, window);
}

// Runs under the caller's lock and answers the window and its new rectangle only when width or
// height changed.
MemoryWindowSystem::Resized MemoryWindowSystem::apply(const Call& call) {
  if (const auto* show = std::get_if<ShowCall>(&call)) {
    if (auto* record = find(show->window)) {
      record->spec.visible = show->command != ShowCommand::hide;
    }
    return std::nullopt;
  }
  // submit is only given PosCall and ShowCall, so any call that is not a show is a position
  // change.
  const auto& change = std::get<PosCall>(call);
  auto* record = find(change.window);
  if (record == nullptr) {
    return std::nullopt;
  }
  auto& rect = record->spec.rect;
  const Rect before = rect;
  if ((change.flags & pos::no_move) == 0) {
    // A move keeps the size: rect {10, 20, 110, 220} moved to (50, 60) becomes {50, 60, 150, 260}.
    rect = {change.x, change.y, change.x + before.width(), change.y + before.height()};
  }
  if ((change.flags & pos::no_size) == 0) {
    rect.right = rect.left + change.width;
    rect.bottom = rect.top + change.height;
  }
  if ((change.flags & pos::no_z_order) == 0) {
    move_below(change.window, change.insert_after);
  }
  if (rect.width() != before.width() || rect.height() != before.height()) {
    return std::pair(change.window, rect);
  }
  return std::nullopt;
}

void MemoryWindowSystem::submit(Call call) {
  Resized resized;
  {
    std::lock_guard lock(mutex_);
    // Every submitted call is logged at once, held or not, so calls shows it before pump applies
    // it.
    calls_.push_back(call);
    if (held_) {
      pending_.push_back(std::move(call));
      return;
    }
    resized = apply(call);
  }
  report(resized);
}

void MemoryWindowSystem::report(const Resized& resized) {
  std::function<void(Handle, std::int32_t, std::int32_t)> hook;
  {
    std::lock_guard lock(mutex_);
    // The hook is copied under the lock and run outside it; a hook set meanwhile takes effect at
    // the next report.
    hook = size_hook_;
  }
  if (resized && hook) {
    hook(resized->first, resized->second.width(), resized->second.height());
  }
}

} // namespace win::memory
