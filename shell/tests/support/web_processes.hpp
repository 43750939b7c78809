// The web processes that WebKit started for a process's views, found in /proc, and a way to end
// them as a crash would.
#pragma once

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/types.h>

namespace test_support {

inline std::vector<pid_t> web_processes_of(pid_t parent) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const auto name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
    std::ifstream stat(entry.path() / "stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      continue;
    }
    const auto comm = line.substr(open + 1, close - open - 1);
    char state = 0;
    pid_t ppid = 0;
    std::istringstream rest(line.substr(close + 1));
    if (comm.starts_with("WebKitWebProc") && rest >> state >> ppid && ppid == parent) {
      found.push_back(static_cast<pid_t>(std::stol(name)));
    }
  }
  return found;
}

// SIGKILL to each of `parent`'s web processes; answers those it reached.
inline std::vector<pid_t> kill_web_processes(pid_t parent) {
  std::vector<pid_t> killed;
  for (const auto pid : web_processes_of(parent)) {
    if (::kill(pid, SIGKILL) == 0) {
      killed.push_back(pid);
    }
  }
  return killed;
}

} // namespace test_support
