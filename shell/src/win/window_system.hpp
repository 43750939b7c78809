// The window system as the sidebar shell sees it: the desktop's top-level windows, their
// processes and geometry, and the few changes the shell makes to its own windows. The calls keep
// the meaning they have on the production desktop (a minimised window still counts as visible,
// rectangles are outer rectangles in physical pixels, changes are queued to the thread that owns
// the window and not waited for); each backend translates.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace win {

// 0 is no window.
using Handle = std::int64_t;

// A system error number, as the failed call reported it.
using ErrorCode = std::uint32_t;
inline constexpr ErrorCode error_invalid_window_handle = 1400;
// The desktop's window system cannot be reached.
inline constexpr ErrorCode error_device_not_connected = 1167;

// How a call of this layer fails.
struct Error {
  ErrorCode code = 0;
  std::string message;
};

inline Error invalid_window_handle() {
  return {error_invalid_window_handle, "invalid window handle"};
}

struct Rect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  std::int32_t width() const { return right - left; }
  std::int32_t height() const { return bottom - top; }
  bool operator==(const Rect&) const = default;
};

// Flags of `set_window_pos`.
namespace pos {
inline constexpr std::uint32_t no_size = 0x1;
inline constexpr std::uint32_t no_move = 0x2;
inline constexpr std::uint32_t no_z_order = 0x4;
inline constexpr std::uint32_t no_activate = 0x10;
inline constexpr std::uint32_t frame_changed = 0x20;
inline constexpr std::uint32_t no_owner_z_order = 0x200;
inline constexpr std::uint32_t async_window_pos = 0x4000;
} // namespace pos

// Bits of the extended window style.
namespace ex_style {
inline constexpr std::uint32_t tool_window = 0x80;
inline constexpr std::uint32_t app_window = 0x40000;
} // namespace ex_style

enum class ShowCommand : std::uint32_t { hide = 0, show_no_activate = 8 };

enum class CornerPreference : std::uint32_t { do_not_round = 1, round = 2, round_small = 3 };

// One call per operation; calls may come from any thread, and none calls back into the caller.
class WindowSystem {
public:
  virtual ~WindowSystem() = default;

  // Visits every top-level window, top of the stacking order first, until `visit` answers
  // false. False when the walk failed before its end (the windows visited so far stand).
  bool enum_windows(const std::function<bool(Handle)>& visit) const {
    return do_enum_windows(visit);
  }
  // 0 when the window is gone.
  std::uint32_t window_process_id(Handle window) const { return do_window_process_id(window); }
  // The file name of the process's executable image (without its folder); nothing when the
  // process cannot be queried.
  std::optional<std::string> process_image_name(std::uint32_t pid) const {
    return do_process_image_name(pid);
  }
  std::optional<Rect> window_rect(Handle window) const { return do_window_rect(window); }
  std::optional<Handle> window_owner(Handle window) const { return do_window_owner(window); }
  // The title in UTF-16 units, at most `buffer_units` - 1 of them; empty when it has none or
  // cannot be read.
  std::u16string window_text(Handle window, std::size_t buffer_units) const {
    return do_window_text(window, buffer_units);
  }
  // Shown by its owner; a minimised window is visible.
  bool is_window_visible(Handle window) const { return do_is_window_visible(window); }
  bool is_window(Handle window) const { return do_is_window(window); }
  bool is_iconic(Handle window) const { return do_is_iconic(window); }
  std::optional<Handle> foreground_window() const { return do_foreground_window(); }
  // The window directly below in the top-level stacking order; nothing at the bottom or when
  // the window is gone.
  std::optional<Handle> next_window(Handle window) const { return do_next_window(window); }
  // The work area of the monitor nearest to the window.
  std::optional<Rect> monitor_work_area(Handle window) const {
    return do_monitor_work_area(window);
  }
  // 0 when it cannot be read.
  std::uint32_t dpi_for_window(Handle window) const { return do_dpi_for_window(window); }
  std::optional<std::uint32_t> window_ex_style(Handle window) const {
    return do_window_ex_style(window);
  }
  std::expected<void, Error> set_window_ex_style(Handle window, std::uint32_t style) {
    return do_set_window_ex_style(window, style);
  }

  // Moves, sizes and orders a window (directly below `insert_after`, or at the top when it is
  // nothing and the z-order is not kept), as `flags` allow. Queued to the window's owner.
  std::expected<void, Error> set_window_pos(Handle window, std::optional<Handle> insert_after,
                                            std::int32_t x, std::int32_t y, std::int32_t width,
                                            std::int32_t height, std::uint32_t flags) {
    return do_set_window_pos(window, insert_after, x, y, width, height, flags);
  }
  // Queued to the window's owner; showing never activates the window. It may raise it (Wine
  // shows a window on top), so the caller puts it back where it wants it.
  void show_window(Handle window, ShowCommand command) { do_show_window(window, command); }
  std::expected<void, Error> set_corner_preference(Handle window, CornerPreference preference) {
    return do_set_corner_preference(window, preference);
  }
  // Hands the address to the desktop's default handler; never through a command interpreter.
  void shell_open(std::string_view url) { do_shell_open(url); }

protected:
  virtual bool do_enum_windows(const std::function<bool(Handle)>& visit) const = 0;
  virtual std::uint32_t do_window_process_id(Handle window) const = 0;
  virtual std::optional<std::string> do_process_image_name(std::uint32_t pid) const = 0;
  virtual std::optional<Rect> do_window_rect(Handle window) const = 0;
  virtual std::optional<Handle> do_window_owner(Handle window) const = 0;
  virtual std::u16string do_window_text(Handle window, std::size_t buffer_units) const = 0;
  virtual bool do_is_window_visible(Handle window) const = 0;
  virtual bool do_is_window(Handle window) const = 0;
  virtual bool do_is_iconic(Handle window) const = 0;
  virtual std::optional<Handle> do_foreground_window() const = 0;
  virtual std::optional<Handle> do_next_window(Handle window) const = 0;
  virtual std::optional<Rect> do_monitor_work_area(Handle window) const = 0;
  virtual std::uint32_t do_dpi_for_window(Handle window) const = 0;
  virtual std::optional<std::uint32_t> do_window_ex_style(Handle window) const = 0;
  virtual std::expected<void, Error> do_set_window_ex_style(Handle window, std::uint32_t style) = 0;
  virtual std::expected<void, Error> do_set_window_pos(Handle window,
                                                       std::optional<Handle> insert_after,
                                                       std::int32_t x, std::int32_t y,
                                                       std::int32_t width, std::int32_t height,
                                                       std::uint32_t flags) = 0;
  virtual void do_show_window(Handle window, ShowCommand command) = 0;
  virtual std::expected<void, Error> do_set_corner_preference(Handle window,
                                                              CornerPreference preference) = 0;
  virtual void do_shell_open(std::string_view url) = 0;
};

} // namespace win
