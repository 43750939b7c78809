// What the follow thread asks of the sidebar window thread: one sidebar for one chat window.
#pragma once

#include <cstdint>
#include <string>

#include "shell/state.hpp"
#include "sync/channel.hpp"

namespace shell {

struct SidebarCreateRequest {
  // "sidebar-" and the chat process id in decimal.
  std::string label;
  WindowHandle target_hwnd = 0;
  std::uint32_t pid = 0;
  bool operator==(const SidebarCreateRequest&) const = default;
};

using CreationSender = concurrency::Sender<SidebarCreateRequest>;
using CreationReceiver = concurrency::Receiver<SidebarCreateRequest>;

} // namespace shell
