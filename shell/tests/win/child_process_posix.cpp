/*
 * Starts a program with posix_spawn, its standard input fed from one pipe and its standard output
 * sent into another, while the test keeps the opposite ends. Lines go out in one write and come
 * back byte by byte. wait closes both ends before reaping the child, so a child reading its input
 * sees end of input and can exit.
 */
#include "child_process.hpp"

#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win_test {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& arguments) {
  int input[2];
  int output[2];
  if (::pipe(input) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe(output) != 0) {
    ::close(input[0]);
    ::close(input[1]);
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  // The child must not hold the test's ends, or it would never see end of input once wait closes
  // to_child_.
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  const auto path = program.string();
  std::vector<std::string> words{path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  // With the child's ends closed in this process, reads from from_child_ see end of output once
  // the child exits.
  to_child_ = input[1];
  from_child_ = output[0];
  // No process was started, so process_ is still -1 and wait only closes the pipes.
  if (failed != 0) {
    wait();
    throw std::runtime_error("cannot start " + path);
  }
  process_ = pid;
  pid_ = static_cast<std::uint32_t>(pid);
}

ChildProcess::~ChildProcess() {
  wait();
}

bool ChildProcess::write_line(const std::string& line) {
  const auto text = line + "\n";
  return to_child_ >= 0 && ::write(static_cast<int>(to_child_), text.data(), text.size()) ==
                               static_cast<ssize_t>(text.size());
}

std::string ChildProcess::read_line() {
  std::string line;
  char c = 0;
  // One byte at a time so nothing past the newline is taken from the pipe. End of output or an
  // error returns the partial line, possibly empty.
  while (from_child_ >= 0 && ::read(static_cast<int>(from_child_), &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

void ChildProcess::wait() {
  for (auto* end : {&to_child_, &from_child_}) {
    if (*end >= 0) {
      ::close(static_cast<int>(*end));
      *end = -1;
    }
  }
  if (process_ >= 0) {
    ::waitpid(static_cast<pid_t>(process_), nullptr, 0);
    process_ = -1;
  }
}

} // namespace win_test
