/*
 * Reads sidebar entries under the shell.entries lock and copies the routing facts into a
 * SidebarTarget, so nothing refers into the map after the lock is released. A poisoned lock yields
 * nothing. One lookup goes by label; the other goes by chat window and process.
 */
#include "host/sidebar_target.hpp"

namespace host {

namespace {

SidebarTarget target_of(const shell::SidebarEntry& entry, const std::string& label) {
  // A missing handle or pid is copied as 0.
  return SidebarTarget{.label = label,
                       .wxid = entry.wxid,
                       .target_hwnd = entry.target_hwnd.value_or(0),
                       .pid = entry.pid.value_or(0)};
}

} // namespace

std::optional<SidebarTarget> lookup_sidebar_target(shell::ShellState& shell,
                                                   std::string_view label) {
  const auto entries = shell.entries.lock();
  if (entries.poisoned()) {
    return std::nullopt;
  }
  const auto found = entries->find(label);
  if (found == entries->end()) {
    return std::nullopt;
  }
  return target_of(found->second, found->first);
}

std::optional<SidebarTarget> find_sidebar_by_target(shell::ShellState& shell,
                                                    shell::WindowHandle hwnd, std::uint32_t pid) {
  if (hwnd <= 0 || pid == 0) {
    return std::nullopt;
  }
  const auto entries = shell.entries.lock();
  if (entries.poisoned()) {
    return std::nullopt;
  }
  // The first entry with the matching handle decides the answer, and a pid mismatch ends the
  // search with nothing.
  for (const auto& [label, entry] : *entries) {
    if (entry.target_hwnd == hwnd) {
      // A later entry with the same chat window is not considered.
      if (entry.pid != pid) {
        return std::nullopt;
      }
      return target_of(entry, label);
    }
  }
  return std::nullopt;
}

} // namespace host
