// The conformance suite's desktop on a private X server without a window manager (started by
// the test as 1280 x 800, 96 DPI): the X11 stand-in chat window and GTK windows of this process.
#include <stdexcept>

#include "desktop.hpp"
#include "process_chat_window.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace win_test {
namespace {

class X11Desktop final : public Desktop {
public:
  X11Desktop() {
    auto opened = win::x11::open_window_system(post_to_main_loop);
    if (!opened) {
      throw std::runtime_error(opened.error().message);
    }
    system_ = std::move(*opened);
  }

  win::WindowSystem& system() override { return *system_; }

  std::unique_ptr<ChatWindow> start_chat_window(const std::string& image, win::Rect rect) override {
    return start_process_chat_window(image, rect);
  }

  win::Handle new_own_window(std::int32_t width, std::int32_t height) override {
    return new_gtk_window(width, height);
  }

  void run_pending() override { run_main_loop(); }
  win::Rect screen_work_area() const override { return {0, 0, 1280, 800}; }
  std::uint32_t screen_dpi() const override { return 96; }
  DesktopTraits traits() const override { return {.minimised_moves_off_screen = false}; }

private:
  std::unique_ptr<win::WindowSystem> system_;
};

} // namespace

std::unique_ptr<Desktop> open_desktop() {
  return std::make_unique<X11Desktop>();
}

} // namespace win_test
