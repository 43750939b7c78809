/*
 * Implements WindowSystem on Win32 calls, with window handles carried as the integer value of the
 * HWND. A private final class overrides each do_ hook with the matching system call, and
 * open_window_system hands out an instance. Failures become nothing, zero, or an Error built from
 * GetLastError or the call's HRESULT. Enumeration passes the visitor to the system callback
 * through an EnumContext whose address travels in the LPARAM.
 */
#include "win/win32/win32_window_system.hpp"

#include <string>

#include <windows.h>

#include <dwmapi.h>
#include <shellapi.h>

#include "win/win32/wide_text.hpp"

namespace win::win32 {
namespace {

// The attribute of the corner rounding preference; newer than the compiler's headers.
constexpr DWORD corner_preference_attribute = 33;
// Buffer size for the image path, in UTF-16 units; a longer path makes the query fail, so the name
// comes back as nothing.
constexpr DWORD image_path_units = 1024;

// Inverse of handle: the integer goes back through intptr_t into a pointer.
HWND hwnd(Handle window) {
  return reinterpret_cast<HWND>(static_cast<std::intptr_t>(window));
}

// A null HWND maps to nothing, so no Handle of 0 leaves this layer from here.
std::optional<Handle> handle(HWND window) {
  if (window == nullptr) {
    return std::nullopt;
  }
  return static_cast<Handle>(reinterpret_cast<std::intptr_t>(window));
}

Rect to_rect(const RECT& r) {
  return Rect{r.left, r.top, r.right, r.bottom};
}

// Reads the last error at once, before any other call can overwrite it; for example SetWindowPos
// failing with 1400 gives "SetWindowPos failed with 1400".
std::unexpected<Error> last_error(const char* call) {
  const auto code = static_cast<ErrorCode>(GetLastError());
  return std::unexpected(Error{code, std::string(call) + " failed with " + std::to_string(code)});
}

// EnumWindows returns FALSE both when the callback stops it and when it fails, so stopped records
// which of the two happened.
struct EnumContext {
  const std::function<bool(Handle)>* visit;
  bool stopped = false;
};

BOOL CALLBACK visit_window(HWND window, LPARAM context_address) {
  auto& context = *reinterpret_cast<EnumContext*>(context_address);
  if (!(*context.visit)(*handle(window))) {
    // Marks a deliberate stop before returning FALSE, so do_enum_windows can tell it from a
    // failure.
    context.stopped = true;
    return FALSE;
  }
  return TRUE;
}

class Win32WindowSystem final : public WindowSystem {
protected:
  bool do_enum_windows(const std::function<bool(Handle)>& visit) const override {
    EnumContext context{&visit};
    const bool completed = EnumWindows(&visit_window, reinterpret_cast<LPARAM>(&context)) != FALSE;
    // True when the walk reached its end or the visitor stopped it; false only when the walk
    // itself failed.
    return completed || context.stopped;
  }

  std::uint32_t do_window_process_id(Handle window) const override {
    DWORD pid = 0;
    // pid stays 0 when the window is gone, which is the documented answer for that case.
    GetWindowThreadProcessId(hwnd(window), &pid);
    return pid;
  }

  std::optional<std::string> do_process_image_name(std::uint32_t pid) const override {
    // Limited query rights are enough to read the image name.
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr) {
      return std::nullopt;
    }
    std::wstring path(image_path_units, L'\0');
    DWORD units = image_path_units;
    const bool read = QueryFullProcessImageNameW(process, 0, path.data(), &units) != FALSE;
    // The process handle is closed before the result is checked, so both the success and failure
    // paths release it.
    CloseHandle(process);
    if (!read) {
      return std::nullopt;
    }
    // On success units holds the written length without the terminator, so the resize trims the
    // buffer to the path.
    path.resize(units);
    // Both separators are searched; for example C:\Tools\app.exe yields app.exe, and a path
    // without one is returned whole.
    const auto folder_end = path.find_last_of(L"\\/");
    return utf8_from_wide(folder_end == std::wstring::npos ? path : path.substr(folder_end + 1));
  }

  std::optional<Rect> do_window_rect(Handle window) const override {
    RECT r{};
    if (!GetWindowRect(hwnd(window), &r)) {
      return std::nullopt;
    }
    return to_rect(r);
  }

  std::optional<Handle> do_window_owner(Handle window) const override {
    return handle(GetWindow(hwnd(window), GW_OWNER));
  }

  std::u16string do_window_text(Handle window, std::size_t buffer_units) const override {
    // A zero-sized buffer returns empty without calling the system.
    if (buffer_units == 0) {
      return {};
    }
    std::u16string text(buffer_units, u'\0');
    const int units = GetWindowTextW(hwnd(window), reinterpret_cast<wchar_t*>(text.data()),
                                     static_cast<int>(buffer_units));
    // GetWindowTextW returns 0 both for an empty title and on failure, and both become an empty
    // string.
    text.resize(units > 0 ? static_cast<std::size_t>(units) : 0);
    return text;
  }

  bool do_is_window_visible(Handle window) const override {
    return IsWindowVisible(hwnd(window)) != FALSE;
  }

  bool do_is_window(Handle window) const override { return IsWindow(hwnd(window)) != FALSE; }

  bool do_is_iconic(Handle window) const override { return IsIconic(hwnd(window)) != FALSE; }

  std::optional<Handle> do_foreground_window() const override {
    return handle(GetForegroundWindow());
  }

  std::optional<Handle> do_next_window(Handle window) const override {
    return handle(GetWindow(hwnd(window), GW_HWNDNEXT));
  }

  std::optional<Rect> do_monitor_work_area(Handle window) const override {
    HMONITOR monitor = MonitorFromWindow(hwnd(window), MONITOR_DEFAULTTONEAREST);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !GetMonitorInfoW(monitor, &info)) {
      return std::nullopt;
    }
    return to_rect(info.rcWork);
  }

  std::uint32_t do_dpi_for_window(Handle window) const override {
    return GetDpiForWindow(hwnd(window));
  }

  std::optional<std::uint32_t> do_window_ex_style(Handle window) const override {
    // The style can legitimately be 0, so the last error is cleared first; only a 0 together with
    // a set error counts as failure.
    SetLastError(ERROR_SUCCESS);
    const auto style = GetWindowLongPtrW(hwnd(window), GWL_EXSTYLE);
    if (style == 0 && GetLastError() != ERROR_SUCCESS) {
      return std::nullopt;
    }
    return static_cast<std::uint32_t>(style);
  }

  std::expected<void, Error> do_set_window_ex_style(Handle window, std::uint32_t style) override {
    SetLastError(ERROR_SUCCESS);
    // The previous style can also be 0, so this uses the same clear-then-check rule as the read.
    const auto previous = SetWindowLongPtrW(hwnd(window), GWL_EXSTYLE, style);
    if (previous == 0 && GetLastError() != ERROR_SUCCESS) {
      return last_error("SetWindowLongPtrW");
    }
    return {};
  }

  std::expected<void, Error> do_set_window_pos(Handle window, std::optional<Handle> insert_after,
                                               std::int32_t x, std::int32_t y, std::int32_t width,
                                               std::int32_t height, std::uint32_t flags) override {
    // When insert_after is nothing, a null HWND is passed, which SetWindowPos treats as the top of
    // the order.
    if (!SetWindowPos(hwnd(window), insert_after ? hwnd(*insert_after) : nullptr, x, y, width,
                      height, flags)) {
      return last_error("SetWindowPos");
    }
    return {};
  }

  void do_show_window(Handle window, ShowCommand command) override {
    // ShowCommand values are the system's own show numbers and are passed through unchanged.
    ShowWindow(hwnd(window), static_cast<int>(command));
  }

  std::expected<void, Error> do_set_corner_preference(Handle window,
                                                      CornerPreference preference) override {
    // The composition manager does not check the handle everywhere; the other calls do.
    if (!IsWindow(hwnd(window))) {
      return std::unexpected(invalid_window_handle());
    }
    // The preference enum's values are passed straight to the composition manager as the attribute
    // value.
    const DWORD value = static_cast<DWORD>(preference);
    const HRESULT result =
        DwmSetWindowAttribute(hwnd(window), corner_preference_attribute, &value, sizeof value);
    if (FAILED(result)) {
      // The HRESULT's bits are kept as the error code, so failure codes appear in messages as
      // large unsigned numbers.
      const auto code = static_cast<ErrorCode>(result);
      return std::unexpected(
          Error{code, "DwmSetWindowAttribute failed with " + std::to_string(code)});
    }
    return {};
  }

  void do_shell_open(std::string_view url) override {
    // The UTF-8 address is converted to UTF-16 first because ShellExecuteW takes only wide
    // strings.
    const auto wide_url = wide_from_utf8(url);
    ShellExecuteW(nullptr, L"open", wide_url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
};

} // namespace

// Each call returns a new instance; the class holds no state, so instances are interchangeable.
std::unique_ptr<WindowSystem> open_window_system() {
  return std::make_unique<Win32WindowSystem>();
}

} // namespace win::win32
