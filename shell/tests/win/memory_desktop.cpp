// The conformance suite's desktop on the in-memory window system.
#include <utility>

#include "desktop.hpp"
#include "win/memory/memory_window_system.hpp"
#include "win/process.hpp"

namespace win_test {
namespace {

using win::memory::MemoryWindowSystem;

// Wraps one in-memory window and destroys it in the system when it goes, so the desktop's system
// must outlive every chat window it hands out.
class MemoryChatWindow final : public ChatWindow {
public:
  MemoryChatWindow(MemoryWindowSystem& system, win::Handle window, std::uint32_t pid)
      : system_(system), window_(window), pid_(pid) {}
  ~MemoryChatWindow() override { system_.destroy_window(window_); }

  win::Handle window() const override { return window_; }
  std::uint32_t pid() const override { return pid_; }
  void minimise() override { system_.minimise(window_); }
  void restore() override { system_.restore(window_); }
  void raise() override { system_.raise(window_); }

private:
  MemoryWindowSystem& system_;
  win::Handle window_;
  std::uint32_t pid_;
};

class MemoryDesktop final : public Desktop {
public:
  // One 1280 x 800 monitor whose work area leaves 40 pixels at the bottom.
  MemoryDesktop() { system_.add_monitor({screen_, work_area_}); }

  win::WindowSystem& system() override { return system_; }

  std::unique_ptr<ChatWindow> start_chat_window(const std::string& image, win::Rect rect) override {
    // Process ids start at 4000 and grow by one per chat window, each with its own image name.
    const auto pid = next_pid_++;
    system_.set_image_name(pid, image);
    // Each chat window is visible and carries the main-window title, so discovery ranks it first.
    const auto window =
        system_.add_window({.pid = pid, .rect = rect, .title = u"\u5FAE\u4FE1", .visible = true});
    return std::make_unique<MemoryChatWindow>(system_, window, pid);
  }

  win::Handle new_own_window(std::int32_t width, std::int32_t height) override {
    // Own windows take this process's id and start hidden at the origin with the asked size.
    return system_.add_window(
        {.pid = win::current_process_id(), .rect = {0, 0, width, height}, .visible = false});
  }

  void run_pending() override { system_.pump(); }
  win::Rect screen_work_area() const override { return work_area_; }
  std::uint32_t screen_dpi() const override { return 96; }
  // Default traits, so minimised windows count as moved off screen.
  DesktopTraits traits() const override { return {}; }

private:
  MemoryWindowSystem system_;
  win::Rect screen_{0, 0, 1280, 800};
  // Less a taskbar at the bottom.
  win::Rect work_area_{0, 0, 1280, 760};
  std::uint32_t next_pid_ = 4000;
};

} // namespace

// The in-memory backend's one definition of open_desktop.
std::unique_ptr<Desktop> open_desktop() {
  return std::make_unique<MemoryDesktop>();
}

} // namespace win_test
