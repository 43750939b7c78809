#include "win/x11/spawn.hpp"

#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace win::x11 {

bool spawn_detached(const std::vector<std::string>& argv) {
  if (argv.empty()) {
    return false;
  }
  std::vector<char*> arguments;
  for (const auto& argument : argv) {
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  pid_t child = 0;
  if (::posix_spawnp(&child, arguments[0], nullptr, nullptr, arguments.data(), environ) != 0) {
    return false;
  }
  // Nobody waits for the helper; this thread only keeps it from lingering as a zombie.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return true;
}

} // namespace win::x11
