// Preloaded into the web processes that WebKit starts: each stops itself at its very start, before
// it has told WebKit its id, as a process stopped by someone just after it was started. Continued,
// it takes a few seconds more before it tells its id, as on a loaded machine.
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

__attribute__((constructor)) void stop_a_web_process() {
  char name[32] = {};
  const int file = ::open("/proc/self/comm", O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    return;
  }
  [[maybe_unused]] const auto got = ::read(file, name, sizeof name - 1);
  ::close(file);
  if (std::strncmp(name, "WebKitWebProces", 15) == 0) {
    ::raise(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
}

} // namespace
