// The stand-in chat window program as the conformance suite's chat window, on the desktops
// where it runs as a process of its own (X11 and Windows).
#pragma once

#include <memory>
#include <string>

#include "desktop.hpp"

namespace win_test {

std::unique_ptr<ChatWindow> start_process_chat_window(const std::string& image, win::Rect rect);

} // namespace win_test
