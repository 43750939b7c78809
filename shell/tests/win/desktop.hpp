// What the window-layer conformance suite needs of a desktop besides its window system: a
// stand-in chat window of another process, windows of this process like the shell's sidebars,
// and the facts the desktop tells by other means. One definition of `open_desktop` per backend.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "win/window_system.hpp"

namespace win_test {

class ChatWindow {
public:
  virtual ~ChatWindow() = default;
  virtual win::Handle window() const = 0;
  virtual std::uint32_t pid() const = 0;
  virtual void minimise() = 0;
  virtual void restore() = 0;
  // To the top of the stacking order, without activating it.
  virtual void raise() = 0;
};

// How the desktop differs from the production one where the shell's rules notice it.
struct DesktopTraits {
  // The production desktop moves a minimised window off screen, to (-32000, -32000), and shrinks
  // it; an X11 desktop keeps its geometry.
  bool minimised_moves_off_screen = true;
};

class Desktop {
public:
  virtual ~Desktop() = default;
  virtual win::WindowSystem& system() = 0;
  // The stand-in under the image name `image`, shown with the outer rectangle `rect` and titled
  // as the chat client's main window.
  virtual std::unique_ptr<ChatWindow> start_chat_window(const std::string& image,
                                                        win::Rect rect) = 0;
  // A hidden window of this process, as a sidebar is before it is placed.
  virtual win::Handle new_own_window(std::int32_t width, std::int32_t height) = 0;
  // Lets the owners of windows run what was queued to them.
  virtual void run_pending() = 0;
  // The work area of the one screen and its DPI, as the desktop tells them without a window.
  virtual win::Rect screen_work_area() const = 0;
  virtual std::uint32_t screen_dpi() const = 0;
  virtual DesktopTraits traits() const = 0;
};

std::unique_ptr<Desktop> open_desktop();

} // namespace win_test
