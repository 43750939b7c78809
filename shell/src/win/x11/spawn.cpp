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
  // The helper (and whatever it starts, a browser perhaps) gets no descriptor beyond the standard
  // three: not ours, nor those the GUI libraries open without close-on-exec.
  posix_spawn_file_actions_t actions;
  if (::posix_spawn_file_actions_init(&actions) != 0) {
    return false;
  }
  // In a session of its own: a browser is no part of the shell, and stays when the shell's process
  // group is ended with it.
  posix_spawnattr_t attributes;
  if (::posix_spawnattr_init(&attributes) != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return false;
  }
  pid_t child = 0;
  const bool spawned =
      ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0 &&
      ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID) == 0 &&
      ::posix_spawnp(&child, arguments[0], &actions, &attributes, arguments.data(), environ) == 0;
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  if (!spawned) {
    return false;
  }
  // Nobody waits for the helper; this thread only keeps it from lingering as a zombie.
  std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
  return true;
}

} // namespace win::x11
