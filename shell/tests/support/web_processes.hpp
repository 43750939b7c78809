// The web processes that WebKit started for a process's views, found in /proc, and a way to end
// them as a crash would.
#pragma once

#include <csignal>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

namespace test_support {

struct ProcessEntry {
  pid_t pid = 0;
  pid_t ppid = 0;
  std::string comm;
  // 'Z' for a process that has ended and waits for its parent to collect it.
  char state = 0;
};

// A small file read whole; nothing when it cannot be opened or read, as a /proc file of a process
// that exits meanwhile fails ("No such process").
inline std::optional<std::string> read_whole(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string bytes;
  char buffer[4096];
  for (;;) {
    const auto count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (count == 0) {
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(fd);
  return bytes;
}

// The processes of `proc_root`; one that is gone by the time it is read is left out.
inline std::vector<ProcessEntry> processes(const std::filesystem::path& proc_root = "/proc") {
  std::vector<ProcessEntry> found;
  std::error_code error;
  for (auto entry = std::filesystem::directory_iterator(proc_root, error);
       !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
    const auto name = entry->path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    // "pid (comm) state ppid ...": the name may hold spaces, the last ')' ends it.
    const auto stat = read_whole(entry->path() / "stat");
    if (!stat) {
      continue;
    }
    const auto& line = *stat;
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) {
      continue;
    }
    char state = 0;
    pid_t ppid = 0;
    std::istringstream rest(line.substr(close + 1));
    if (rest >> state >> ppid) {
      found.push_back({static_cast<pid_t>(std::stol(name)), ppid,
                       line.substr(open + 1, close - open - 1), state});
    }
  }
  return found;
}

// The web processes that descend from `parent`: its children, or those that WebKit's sandbox
// started below them.
inline std::vector<pid_t> web_processes_of(pid_t parent,
                                           const std::filesystem::path& proc_root = "/proc") {
  const auto all = processes(proc_root);
  const auto parent_of = [&](pid_t pid) {
    for (const auto& process : all) {
      if (process.pid == pid) {
        return process.ppid;
      }
    }
    return pid_t{0};
  };
  std::vector<pid_t> found;
  for (const auto& process : all) {
    if (!process.comm.starts_with("WebKitWebProc")) {
      continue;
    }
    // Bounded: a pid reused while /proc is read could make the chain a loop.
    auto above = process.ppid;
    for (int step = 0; step < 16 && above > 1; ++step, above = parent_of(above)) {
      if (above == parent) {
        found.push_back(process.pid);
        break;
      }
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
