// Removes a test's folder without throwing: a killed shell's web processes can still add cache
// files a moment after it ended, so the removal is tried again until they stop.
#pragma once

#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

namespace test_support {

inline void remove_folder(const std::filesystem::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!error || std::chrono::steady_clock::now() >= deadline) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

} // namespace test_support
