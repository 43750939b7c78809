// The benchmark process's own memory figures, read from /proc/self.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

// A figure of /proc/self/status, in bytes.
inline std::size_t status_bytes(std::string_view field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(field))
      return std::stoull(line.substr(field.size() + 1)) * 1024;
  return 0;
}

// Starts the peak over again from what is resident now.
inline void reset_peak_resident() {
  std::ofstream("/proc/self/clear_refs") << "5";
}
