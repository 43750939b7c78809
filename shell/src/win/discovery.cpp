/*
 * Finds the chat client's windows and wraps single window-system calls. enumerate_windows walks
 * every top-level window through WindowSystem. examine_window keeps those that are visible, belong
 * to a process whose image name is listed, and measure at least 400 by 300. The survivors are
 * reduced to one per process by candidate_order, ranked by the same order, and cut to the limit.
 * The remaining functions each forward one call to WindowSystem, adding fixed flags or mapping an
 * argument.
 */
#include "win/discovery.hpp"

#include <algorithm>
#include <map>

#include "win/utf16.hpp"

namespace win {
namespace {

// The title is read into at most this many UTF-16 units, so a longer title comes back cut short.
constexpr std::size_t title_buffer_units = 512;
constexpr std::int32_t smallest_width = 400;
constexpr std::int32_t smallest_height = 300;

char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Checks are made in a fixed order and the first that fails drops the window: visibility, process
// id, image name, size, then process id again.
std::optional<WindowCandidate> examine_window(const WindowSystem& system, Handle hwnd,
                                              const std::vector<std::string>& names) {
  if (!system.is_window_visible(hwnd)) {
    return std::nullopt;
  }
  const auto first_pid = system.window_process_id(hwnd);
  // A process id of 0 means none could be read, so the window cannot be grouped by process.
  if (first_pid == 0) {
    return std::nullopt;
  }
  const auto image = system.process_image_name(first_pid);
  if (!image || std::none_of(names.begin(), names.end(), [&](const std::string& name) {
        return image_name_matches(*image, name);
      })) {
    return std::nullopt;
  }
  const auto rect = system.window_rect(hwnd);
  if (!rect || rect->width() < smallest_width || rect->height() < smallest_height) {
    return std::nullopt;
  }
  // The process is asked again; this answer is the one recorded.
  const auto pid = system.window_process_id(hwnd);
  if (pid == 0) {
    return std::nullopt;
  }
  // Width and height are at least 400 and 300 here, so the product is positive; 800 by 600 gives
  // an area of 480000.
  return WindowCandidate{
      .hwnd = hwnd,
      .area = static_cast<std::int64_t>(static_cast<std::uint64_t>(rect->width()) *
                                        static_cast<std::uint64_t>(rect->height())),
      .pid = pid,
      .unowned = !system.window_owner(hwnd).has_value(),
      .title = window_title(system, hwnd),
  };
}

} // namespace

// Case folding covers ASCII letters only, so "WECHAT.EXE" matches "wechat.exe" but differing
// lengths never match.
bool image_name_matches(std::string_view image_name, std::string_view name) {
  return image_name.size() == name.size() &&
         std::equal(image_name.begin(), image_name.end(), name.begin(),
                    [](char a, char b) { return ascii_lower(a) == ascii_lower(b); });
}

std::string window_title(const WindowSystem& system, Handle hwnd) {
  return utf8_from_utf16(system.window_text(hwnd, title_buffer_units));
}

bool enum_windows_proc(const WindowSystem& system, Handle hwnd, EnumContext& context) {
  if (auto candidate = examine_window(system, hwnd, context.names)) {
    context.candidates.push_back(std::move(*candidate));
  }
  return true;
}

// A strict weak ordering: the main-window title comes first, then windows without an owner, then
// larger area; equal candidates compare false both ways.
bool candidate_order(const WindowCandidate& a, const WindowCandidate& b) {
  const bool a_main = a.title == main_window_title;
  const bool b_main = b.title == main_window_title;
  if (a_main != b_main) {
    return a_main;
  }
  if (a.unowned != b.unowned) {
    return a.unowned;
  }
  return a.area > b.area;
}

std::vector<TargetWindow> enumerate_windows(const WindowSystem& system,
                                            const std::vector<std::string>& names,
                                            std::size_t limit) {
  EnumContext context{names, {}};
  // A walk that fails midway leaves the candidates found so far, which are used.
  system.enum_windows([&](Handle hwnd) { return enum_windows_proc(system, hwnd, context); });

  std::map<std::uint32_t, WindowCandidate> best_per_process;
  for (auto& candidate : context.candidates) {
    // The first candidate of a process is kept and replaced only by one that ranks strictly
    // higher, so ties keep the earlier window in enumeration order.
    const auto [kept, inserted] = best_per_process.try_emplace(candidate.pid, candidate);
    if (!inserted && candidate_order(candidate, kept->second)) {
      kept->second = std::move(candidate);
    }
  }
  std::vector<WindowCandidate> ranked;
  for (auto& [pid, candidate] : best_per_process) {
    ranked.push_back(std::move(candidate));
  }
  // The map yields processes by ascending pid, and stable_sort keeps that order among equally
  // ranked windows.
  std::stable_sort(ranked.begin(), ranked.end(), candidate_order);

  std::vector<TargetWindow> targets;
  for (const auto& candidate : ranked) {
    // A limit of 0 returns no targets.
    if (targets.size() == limit) {
      break;
    }
    targets.push_back({candidate.hwnd, candidate.pid});
  }
  return targets;
}

void open_url(WindowSystem& system, std::string_view url) {
  system.shell_open(url);
}

std::expected<void, Error> set_window_pos_async(WindowSystem& system, Handle hwnd, std::int32_t x,
                                                std::int32_t y, std::int32_t width,
                                                std::int32_t height,
                                                std::optional<Handle> insert_after,
                                                std::uint32_t flags) {
  // The async flag is always added to the caller's flags.
  return system.set_window_pos(hwnd, insert_after, x, y, width, height,
                               flags | pos::async_window_pos);
}

std::expected<void, Error> set_corner_preference(WindowSystem& system, Handle hwnd,
                                                 std::uint32_t choice) {
  // Shifts the caller's 0-based choice up by one before casting it to CornerPreference.
  return system.set_corner_preference(hwnd, static_cast<CornerPreference>(choice + 1));
}

std::optional<Handle> next_visible_window(const WindowSystem& system, Handle start,
                                          std::size_t max_steps) {
  Handle current = start;
  // Only windows after start are tested, never start itself; max_steps of 0 or the end of the
  // chain gives nothing.
  for (std::size_t step = 0; step < max_steps; ++step) {
    const auto next = system.next_window(current);
    if (!next) {
      return std::nullopt;
    }
    if (system.is_window_visible(*next)) {
      return next;
    }
    current = *next;
  }
  return std::nullopt;
}

} // namespace win
