/*
 * Builds a fresh sidebar entry stamped with the clock's current monotonic time, and forms a window
 * label, e.g. pid 4312 gives "sidebar-4312".
 */
#include "shell/sidebar_entry.hpp"

#include <utility>

namespace shell {

SidebarEntry new_sidebar_entry(std::string label, std::uint32_t pid, bool collapsed,
                               std::uint64_t serial, const concurrency::Clock& clock) {
  SidebarEntry entry;
  entry.label = std::move(label);
  entry.pid = pid;
  entry.resize_clock = clock.monotonic_now();
  entry.serial = serial;
  entry.collapsed = collapsed;
  return entry;
}

std::string sidebar_label(std::uint32_t pid) {
  return "sidebar-" + std::to_string(pid);
}

} // namespace shell
