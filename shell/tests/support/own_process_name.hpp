// The name the kernel gives this process (its program's file name, cut to 15 characters), for
// modules preloaded into programs that act in some of them only.
#pragma once

#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace test_support {

// Whether the name, followed by a line end, starts with `prefix`; false when it cannot be read.
inline bool own_process_name_starts_with(const char* prefix) {
  char name[32] = {};
  const int file = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return false;
  }
  [[maybe_unused]] const auto got = ::read(file, name, sizeof name - 1);
  ::close(file);
  return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

} // namespace test_support
