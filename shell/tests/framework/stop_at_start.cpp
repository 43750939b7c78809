// Preloaded into the web processes that WebKit starts: each stops itself at its very start, before
// it has told WebKit its id, as a process stopped by someone just after it was started. Continued,
// it takes a few seconds more before it tells its id, as on a loaded machine.
#include <chrono>
#include <csignal>
#include <thread>

#include "own_process_name.hpp"

namespace {

__attribute__((constructor)) void stop_a_web_process() {
  if (test_support::own_process_name_starts_with("WebKitWebProces")) {
    ::raise(SIGSTOP);
    std::this_thread::sleep_for(std::chrono::seconds(3));
  }
}

} // namespace
