// The routing facts of one sidebar entry, copied under the entries' lock so that the collector
// link can use them after releasing it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shell/state.hpp"

namespace host {

struct SidebarTarget {
  std::string label;
  // Normalised when it was stored.
  std::string wxid;
  // 0 when the entry has none.
  shell::WindowHandle target_hwnd = 0;
  // 0 when the entry has none.
  std::uint32_t pid = 0;
  bool operator==(const SidebarTarget&) const = default;
};

// Nothing for an unknown label or a poisoned lock.
std::optional<SidebarTarget> lookup_sidebar_target(shell::ShellState& shell,
                                                   std::string_view label);

// The first entry in label order that follows chat window `hwnd`, when it also belongs to `pid`;
// nothing unless hwnd > 0 and pid != 0.
std::optional<SidebarTarget> find_sidebar_by_target(shell::ShellState& shell,
                                                    shell::WindowHandle hwnd, std::uint32_t pid);

} // namespace host
