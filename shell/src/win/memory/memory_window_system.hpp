// An in-memory window system for tests: windows are records in a stacking list (top first),
// processes are a table of image names, and every change the shell makes is logged. Changes
// apply at once, or only when pumped while they are held (an owner thread that lags).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "win/window_system.hpp"

namespace win::memory {

struct WindowSpec {
  std::uint32_t pid = 0;
  Rect rect{0, 0, 800, 600};
  std::optional<Handle> owner{};
  std::u16string title{};
  bool visible = true;
  bool iconic = false;
  std::uint32_t dpi = 96;
  std::uint32_t ex_style = 0;
};

struct PosCall {
  Handle window = 0;
  std::optional<Handle> insert_after{};
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t flags = 0;
  bool operator==(const PosCall&) const = default;
};
struct ShowCall {
  Handle window = 0;
  ShowCommand command = ShowCommand::hide;
  bool operator==(const ShowCall&) const = default;
};
struct StyleCall {
  Handle window = 0;
  std::uint32_t ex_style = 0;
  bool operator==(const StyleCall&) const = default;
};
struct CornerCall {
  Handle window = 0;
  CornerPreference preference = CornerPreference::do_not_round;
  bool operator==(const CornerCall&) const = default;
};
struct OpenCall {
  std::string url;
  bool operator==(const OpenCall&) const = default;
};
using Call = std::variant<PosCall, ShowCall, StyleCall, CornerCall, OpenCall>;

struct Monitor {
  Rect area;
  Rect work;
};

class MemoryWindowSystem final : public WindowSystem {
public:
  // Adds a window at the top of the stacking order and answers its handle.
  Handle add_window(WindowSpec spec);
  void destroy_window(Handle window);
  void update(Handle window, const std::function<void(WindowSpec&)>& change);
  // Minimised windows report the small off-screen rectangle of the production desktop, unless
  // `keep_rect` (the X11 desktop keeps an iconified window's geometry).
  void minimise(Handle window, bool keep_rect = false);
  void restore(Handle window);
  void raise(Handle window);
  void set_foreground(std::optional<Handle> window);
  void set_image_name(std::uint32_t pid, std::optional<std::string> image_name);
  void add_monitor(Monitor monitor);

  // The walk fails after visiting this many windows.
  void fail_enumeration_after(std::optional<std::size_t> windows);
  // The next process-id queries of the window answer these, in order, before its own pid.
  void queue_pid_answers(Handle window, std::vector<std::uint32_t> answers);
  // Held changes wait for `pump`, as they wait for a busy owner thread.
  void hold_changes(bool held);
  std::size_t pump();
  // Called after a change has given a window a new size (outside the system's lock).
  void on_size_change(std::function<void(Handle, std::int32_t width, std::int32_t height)> hook);

  std::vector<Handle> stacking() const;
  std::optional<WindowSpec> window(Handle window) const;
  std::vector<Call> calls() const;
  void clear_calls();
  std::size_t next_window_calls() const;

protected:
  bool do_enum_windows(const std::function<bool(Handle)>& visit) const override;
  std::uint32_t do_window_process_id(Handle window) const override;
  std::optional<std::string> do_process_image_name(std::uint32_t pid) const override;
  std::optional<Rect> do_window_rect(Handle window) const override;
  std::optional<Handle> do_window_owner(Handle window) const override;
  std::u16string do_window_text(Handle window, std::size_t buffer_units) const override;
  bool do_is_window_visible(Handle window) const override;
  bool do_is_window(Handle window) const override;
  bool do_is_iconic(Handle window) const override;
  std::optional<Handle> do_foreground_window() const override;
  std::optional<Handle> do_next_window(Handle window) const override;
  std::optional<Rect> do_monitor_work_area(Handle window) const override;
  std::uint32_t do_dpi_for_window(Handle window) const override;
  std::optional<std::uint32_t> do_window_ex_style(Handle window) const override;
  std::expected<void, Error> do_set_window_ex_style(Handle window, std::uint32_t style) override;
  std::expected<void, Error> do_set_window_pos(Handle window, std::optional<Handle> insert_after,
                                               std::int32_t x, std::int32_t y, std::int32_t width,
                                               std::int32_t height, std::uint32_t flags) override;
  void do_show_window(Handle window, ShowCommand command) override;
  std::expected<void, Error> do_set_corner_preference(Handle window,
                                                      CornerPreference preference) override;
  void do_shell_open(std::string_view url) override;

private:
  struct Record {
    WindowSpec spec;
    std::optional<Rect> restored_rect;
  };
  using Resized = std::optional<std::pair<Handle, Rect>>;

  const Record* find(Handle window) const;
  Record* find(Handle window);
  void move_below(Handle window, std::optional<Handle> insert_after);
  Resized apply(const Call& call);
  void submit(Call call);
  void report(const Resized& resized);

  mutable std::mutex mutex_;
  std::map<Handle, Record> windows_;
  std::vector<Handle> stacking_; // top first
  std::map<std::uint32_t, std::string> images_;
  mutable std::map<Handle, std::vector<std::uint32_t>> pid_answers_;
  std::vector<Monitor> monitors_;
  std::optional<Handle> foreground_;
  std::optional<std::size_t> fail_after_;
  bool held_ = false;
  std::vector<Call> pending_;
  std::vector<Call> calls_;
  mutable std::size_t next_window_calls_ = 0;
  std::function<void(Handle, std::int32_t, std::int32_t)> size_hook_;
  Handle next_handle_ = 0x10010;
};

} // namespace win::memory
