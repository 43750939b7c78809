// Finding the chat client's windows, and the thin window helpers of the follow pass and the page
// events, each one window-system call with fixed flags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/window_system.hpp"

namespace win {

struct WindowCandidate {
  Handle hwnd = 0;
  std::int64_t area = 0;
  std::uint32_t pid = 0;
  bool unowned = false;
  std::string title; // UTF-8
};

struct TargetWindow {
  Handle hwnd = 0;
  std::uint32_t pid = 0;
  bool operator==(const TargetWindow&) const = default;
};

// The chat client's main-window title, as its exact UTF-8 bytes.
inline constexpr std::string_view main_window_title = "\xE5\xBE\xAE\xE4\xBF\xA1";

// The qualifying chat windows, one per process, best first, at most `limit`.
std::vector<TargetWindow> enumerate_windows(const WindowSystem& system,
                                            const std::vector<std::string>& names,
                                            std::size_t limit);
// What one enumeration collects: its own copy of the names, and the qualifying windows.
struct EnumContext {
  std::vector<std::string> names;
  std::vector<WindowCandidate> candidates;
};
// Adds the window to the context's candidates when it qualifies; always answers true, so the
// walk goes on to its end.
bool enum_windows_proc(const WindowSystem& system, Handle hwnd, EnumContext& context);
// True when `a` ranks strictly higher than `b`.
bool candidate_order(const WindowCandidate& a, const WindowCandidate& b);
// The title as UTF-8, each unpaired surrogate as U+FFFD; empty when there is none.
std::string window_title(const WindowSystem& system, Handle hwnd);
// Same length and equal after folding ASCII letters only.
bool image_name_matches(std::string_view image_name, std::string_view name);

// Opens the address with the desktop's handler; which addresses may be opened is the caller's
// decision.
void open_url(WindowSystem& system, std::string_view url);
std::expected<void, Error> set_window_pos_async(WindowSystem& system, Handle hwnd, std::int32_t x,
                                                std::int32_t y, std::int32_t width,
                                                std::int32_t height,
                                                std::optional<Handle> insert_after,
                                                std::uint32_t flags);
// `choice` 0 does not round, 1 rounds, 2 rounds small.
std::expected<void, Error> set_corner_preference(WindowSystem& system, Handle hwnd,
                                                 std::uint32_t choice);
// The first visible window below `start` within `max_steps` steps.
std::optional<Handle> next_visible_window(const WindowSystem& system, Handle start,
                                          std::size_t max_steps);

} // namespace win
