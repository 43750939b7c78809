#include "win/process.hpp"

#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include <unistd.h>

namespace win {
namespace {

// The text of a /proc file, read through a descriptor that child processes do not inherit
// (streams cannot open one so).
std::istringstream read_proc_file(const char* path) {
  std::string text;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "re"), std::fclose);
  if (file) {
    char buffer[4096];
    while (const auto count = std::fread(buffer, 1, sizeof buffer, file.get())) {
      text.append(buffer, count);
    }
  }
  return std::istringstream(std::move(text));
}

// Seconds since 1970 at which the system booted ("btime" of /proc/stat).
std::optional<long long> boot_time_seconds() {
  auto stat = read_proc_file("/proc/stat");
  std::string key;
  while (stat >> key) {
    if (key == "btime") {
      long long seconds = 0;
      if (stat >> seconds) {
        return seconds;
      }
      return std::nullopt;
    }
    stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  return std::nullopt;
}

// Clock ticks after boot at which this process started (field 22 of /proc/self/stat).
std::optional<unsigned long long> start_ticks() {
  auto file = read_proc_file("/proc/self/stat");
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  // The command name in parentheses may hold spaces; fields are counted after its ")".
  const auto close = line.rfind(')');
  if (close == std::string::npos) {
    return std::nullopt;
  }
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  for (int index = 3; index < 22; ++index) {
    if (!(fields >> field)) {
      return std::nullopt;
    }
  }
  unsigned long long ticks = 0;
  if (!(fields >> ticks)) {
    return std::nullopt;
  }
  return ticks;
}

} // namespace

std::optional<std::chrono::system_clock::time_point> process_creation_time() {
  const auto boot = boot_time_seconds();
  const auto ticks = start_ticks();
  const long per_second = ::sysconf(_SC_CLK_TCK);
  if (!boot || !ticks || per_second <= 0) {
    return std::nullopt;
  }
  const auto after_boot = std::chrono::milliseconds(*ticks * 1000 / per_second);
  return std::chrono::system_clock::time_point(std::chrono::seconds(*boot)) + after_boot;
}

std::uint32_t current_process_id() {
  return static_cast<std::uint32_t>(::getpid());
}

} // namespace win
