// The stand-in chat window for Windows: one real top-level window, driven like the X11 stand-in
// (chat_window.cpp) through the same options and commands, so the same test fixture runs either.
//
//   chat_window [--title T] [--x X] [--y Y] [--width W] [--height H] [--owner HWND]
//
// Once its window is shown it prints "ready <window handle>". Each input line is one command,
// answered with "ok" (or "error <text>") once the window has applied it:
//   iconify | restore | move X Y | resize W H | raise | title T | hide | show | quit
// The rectangle given is the window's outer rectangle. "quit" or the end of its input ends it.
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <windows.h>

namespace {

constexpr UINT run_command_message = WM_APP + 1;

struct Settings {
  std::wstring title = L"\u5FAE\u4FE1";
  int x = 100;
  int y = 100;
  int width = 900;
  int height = 640;
  HWND owner = nullptr;
};

std::wstring wide(const std::string& utf8) {
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring text(static_cast<std::size_t>(units > 0 ? units : 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), units);
  return text;
}

std::optional<Settings> parse(int argc, wchar_t** argv) {
  Settings settings;
  for (int index = 1; index + 1 < argc; index += 2) {
    const std::wstring name = argv[index];
    const wchar_t* value = argv[index + 1];
    if (name == L"--title") {
      settings.title = value;
    } else if (name == L"--x") {
      settings.x = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--y") {
      settings.y = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--width") {
      settings.width = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--height") {
      settings.height = static_cast<int>(std::wcstol(value, nullptr, 10));
    } else if (name == L"--owner") {
      settings.owner =
          reinterpret_cast<HWND>(static_cast<std::intptr_t>(std::wcstoll(value, nullptr, 0)));
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0) {
    return std::nullopt;
  }
  return settings;
}

// Runs on the window's thread, so that the answer follows the change.
std::string run(HWND window, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  constexpr UINT keep = SWP_NOZORDER | SWP_NOACTIVATE;
  if (command == "iconify") {
    ShowWindow(window, SW_MINIMIZE);
  } else if (command == "restore") {
    ShowWindow(window, SW_RESTORE);
  } else if (command == "show") {
    ShowWindow(window, SW_SHOW);
  } else if (command == "hide") {
    ShowWindow(window, SW_HIDE);
  } else if (command == "move") {
    int x = 0;
    int y = 0;
    if (!(words >> x >> y)) {
      return "error move needs X Y";
    }
    SetWindowPos(window, nullptr, x, y, 0, 0, keep | SWP_NOSIZE);
  } else if (command == "resize") {
    int width = 0;
    int height = 0;
    if (!(words >> width >> height) || width <= 0 || height <= 0) {
      return "error resize needs W H";
    }
    SetWindowPos(window, nullptr, 0, 0, width, height, keep | SWP_NOMOVE);
  } else if (command == "raise") {
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  } else if (command == "title") {
    std::string title;
    std::getline(words >> std::ws, title);
    SetWindowTextW(window, wide(title).c_str());
  } else {
    return "error unknown command " + command;
  }
  return "ok";
}

struct Request {
  std::string line;
  std::string answer;
};

LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == run_command_message) {
    auto& request = *reinterpret_cast<Request*>(lparam);
    request.answer = run(window, request.line);
    return 0;
  }
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
  const auto settings = parse(argc, argv);
  if (!settings) {
    std::puts("error usage: chat_window [--title T] [--x X] [--y Y] [--width W] [--height H] "
              "[--owner HWND]");
    return 2;
  }
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &window_procedure;
  window_class.hInstance = instance;
  window_class.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  window_class.hbrBackground = CreateSolidBrush(RGB(0x69, 0xEC, 0x95));
  window_class.lpszClassName = L"ChatWindow";
  RegisterClassW(&window_class);
  HWND window = CreateWindowExW(0, window_class.lpszClassName, settings->title.c_str(),
                                WS_OVERLAPPEDWINDOW, settings->x, settings->y, settings->width,
                                settings->height, settings->owner, nullptr, instance, nullptr);
  if (window == nullptr) {
    std::printf("error cannot create the window (%lu)\n", GetLastError());
    return 1;
  }
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  std::printf("ready %lld\n", static_cast<long long>(reinterpret_cast<std::intptr_t>(window)));
  std::fflush(stdout);

  // Commands are read beside the message loop and run on the window's thread.
  std::thread reader([window] {
    for (std::string line; std::getline(std::cin, line);) {
      if (!line.empty() && line.back() == '\r') {
        line.pop_back();
      }
      if (line == "quit") {
        break;
      }
      Request request{line, {}};
      SendMessageW(window, run_command_message, 0, reinterpret_cast<LPARAM>(&request));
      std::printf("%s\n", request.answer.c_str());
      std::fflush(stdout);
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  });
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  // Still reading when the window was closed some other way.
  reader.detach();
  return 0;
}
