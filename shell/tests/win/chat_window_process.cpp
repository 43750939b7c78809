#include "chat_window_process.hpp"

#include <filesystem>
#include <stdexcept>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win_test {
namespace {

std::filesystem::path image_copy(const std::string& image) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("win-test-" + std::to_string(::getpid())) / image;
  std::filesystem::create_directories(folder);
  const auto path = folder / image;
  if (!std::filesystem::exists(path)) {
    std::filesystem::copy_file(CHAT_WINDOW_PROGRAM, path);
  }
  return path;
}

} // namespace

ChatWindowProcess::ChatWindowProcess(std::vector<std::string> options, const std::string& image) {
  const auto program = image_copy(image).string();
  int input[2];
  int output[2];
  if (::pipe(input) != 0 || ::pipe(output) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, input[1]);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (auto& option : options) {
    argv.push_back(option.data());
  }
  argv.push_back(nullptr);
  const int failed = ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(input[0]);
  ::close(output[1]);
  to_child_ = input[1];
  from_child_ = output[0];
  if (failed != 0) {
    throw std::runtime_error("cannot start the stand-in chat window");
  }
  const auto ready = read_line();
  if (!ready.starts_with("ready ")) {
    throw std::runtime_error("the stand-in chat window said: " + ready);
  }
  window_ = std::stoll(ready.substr(6));
}

ChatWindowProcess::~ChatWindowProcess() {
  quit();
}

std::string ChatWindowProcess::command(const std::string& line) {
  const auto text = line + "\n";
  if (::write(to_child_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
    return "write failed";
  }
  return read_line();
}

void ChatWindowProcess::quit() {
  if (pid_ < 0) {
    return;
  }
  static_cast<void>(::write(to_child_, "quit\n", 5));
  ::close(to_child_);
  ::close(from_child_);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

std::string ChatWindowProcess::read_line() {
  std::string line;
  char c = 0;
  while (::read(from_child_, &c, 1) == 1 && c != '\n') {
    line += c;
  }
  return line;
}

} // namespace win_test
