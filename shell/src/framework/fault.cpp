/*
 * Writes the message and a line break to standard error, flushes it, then aborts.
 */
#include "framework/fault.hpp"

#include <cstdio>
#include <cstdlib>

namespace framework {

void programming_fault(std::string_view message) {
  std::fwrite(message.data(), 1, message.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  std::abort();
}

} // namespace framework
