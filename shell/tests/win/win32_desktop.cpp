// The conformance suite's desktop on Windows (or Wine): the Win32 stand-in chat window in a
// process of its own, and this process's windows on a thread that runs their message loop, as
// the shell's main thread does.
#include <future>
#include <stdexcept>
#include <thread>

#include <windows.h>

#include "desktop.hpp"
#include "process_chat_window.hpp"
#include "win/win32/win32_window_system.hpp"

namespace win_test {
namespace {

constexpr UINT create_window_message = WM_APP + 1;

struct CreateRequest {
  int width;
  int height;
  std::promise<HWND> created;
};

// The thread that owns this process's windows and runs their messages.
class WindowThread {
public:
  WindowThread() {
    std::promise<DWORD> started;
    auto id = started.get_future();
    thread_ = std::thread([&started] { run(started); });
    thread_id_ = id.get();
  }
  ~WindowThread() {
    PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
    thread_.join();
  }
  WindowThread(const WindowThread&) = delete;
  WindowThread& operator=(const WindowThread&) = delete;

  HWND create(int width, int height) {
    CreateRequest request{width, height, {}};
    auto created = request.created.get_future();
    PostThreadMessageW(thread_id_, create_window_message, 0, reinterpret_cast<LPARAM>(&request));
    return created.get();
  }

private:
  static void run(std::promise<DWORD>& started) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &DefWindowProcW;
    window_class.hInstance = instance;
    window_class.lpszClassName = L"ConformanceOwnWindow";
    RegisterClassW(&window_class);
    MSG message;
    // The thread has a message queue from here on.
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      if (message.hwnd == nullptr && message.message == create_window_message) {
        auto& request = *reinterpret_cast<CreateRequest*>(message.lParam);
        // Undecorated and hidden, like a sidebar.
        request.created.set_value(CreateWindowExW(0, window_class.lpszClassName, L"sidebar",
                                                  WS_POPUP, 120, 120, request.width, request.height,
                                                  nullptr, nullptr, instance, nullptr));
        continue;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  std::thread thread_;
  DWORD thread_id_ = 0;
};

class Win32Desktop final : public Desktop {
public:
  win::WindowSystem& system() override { return *system_; }

  std::unique_ptr<ChatWindow> start_chat_window(const std::string& image, win::Rect rect) override {
    return start_process_chat_window(image, rect);
  }

  win::Handle new_own_window(std::int32_t width, std::int32_t height) override {
    return static_cast<win::Handle>(
        reinterpret_cast<std::intptr_t>(windows_.create(width, height)));
  }

  // The window thread runs its own loop.
  void run_pending() override {}

  win::Rect screen_work_area() const override {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return {work.left, work.top, work.right, work.bottom};
  }

  std::uint32_t screen_dpi() const override {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return static_cast<std::uint32_t>(dpi);
  }

  // Wine shows what the suite checks as Windows does.
  DesktopTraits traits() const override { return {}; }

private:
  std::unique_ptr<win::WindowSystem> system_ = win::win32::open_window_system();
  WindowThread windows_;
};

} // namespace

std::unique_ptr<Desktop> open_desktop() {
  return std::make_unique<Win32Desktop>();
}

} // namespace win_test
