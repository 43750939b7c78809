/*
 * Holds named mutexes with Win32 mutex objects: create makes and owns one unless it already
 * exists, named_mutex_held learns whether one exists by trying to open it, and the handle is kept
 * as an integer, -1 for none, closed on destruction or move assignment.
 */
#include "win/named_mutex.hpp"

#include <utility>

#include <windows.h>

#include "win/win32/wide_text.hpp"

namespace win {
namespace {

HANDLE handle_of(std::intptr_t value) {
  return reinterpret_cast<HANDLE>(value);
}

} // namespace

std::optional<NamedMutex> NamedMutex::create(std::string_view name) {
  const auto wide_name = win32::wide_from_utf8(name);
  HANDLE mutex = CreateMutexW(nullptr, TRUE, wide_name.c_str());
  if (mutex == nullptr) {
    return std::nullopt;
  }
  // When the name already exists the handle refers to the existing mutex, which CreateMutexW does
  // not make ours, so it is closed and nothing is answered.
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return std::nullopt;
  }
  return NamedMutex(reinterpret_cast<std::intptr_t>(mutex));
}

std::expected<bool, std::error_code> named_mutex_held(std::string_view name) {
  const auto wide_name = win32::wide_from_utf8(name);
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, wide_name.c_str());
  if (mutex != nullptr) {
    CloseHandle(mutex);
    return true;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND) {
    return false;
  }
  // Refused: it exists, made by a holder we may not open it for.
  if (error == ERROR_ACCESS_DENIED) {
    return true;
  }
  return std::unexpected(std::error_code(static_cast<int>(error), std::system_category()));
}

bool named_mutex_exists(std::string_view name) {
  const auto held = named_mutex_held(name);
  // An error counts as existing, as does a held mutex.
  return !held || *held;
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    if (handle_ != -1) {
      CloseHandle(handle_of(handle_));
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

NamedMutex::~NamedMutex() {
  if (handle_ != -1) {
    CloseHandle(handle_of(handle_));
  }
}

} // namespace win
