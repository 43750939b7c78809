/*
 * Runs the chat window program as a child process, from a copy of it, and waits for a "ready
 * <window>" line. Each command is then one line out and one line back, and quit or the destructor
 * ends the child.
 */
#include "chat_window_process.hpp"

#include <filesystem>
#include <stdexcept>

#include "win/process.hpp"

namespace win_test {
namespace {

std::filesystem::path image_copy(const std::string& image) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("win-test-" + std::to_string(win::current_process_id())) / image;
  std::filesystem::create_directories(folder);
  // The copy lands at <temp>/win-test-<pid>/<image>/<image>. It is made once per test process and
  // reused by later instances.
  const auto path = folder / image;
  if (!std::filesystem::exists(path)) {
    std::filesystem::copy_file(CHAT_WINDOW_PROGRAM, path);
  }
  return path;
}

} // namespace

ChatWindowProcess::ChatWindowProcess(std::vector<std::string> options, const std::string& image) {
  process_.emplace(image_copy(image), options);
  pid_ = process_->pid();
  const auto ready = process_->read_line();
  if (!ready.starts_with("ready ")) {
    quit();
    throw std::runtime_error("the stand-in chat window said: " + ready);
  }
  // The rest of the ready line is the window number, so "ready 4242" gives 4242.
  window_ = std::stoll(ready.substr(6));
}

ChatWindowProcess::~ChatWindowProcess() {
  quit();
}

std::string ChatWindowProcess::command(const std::string& line) {
  // After quit the process is gone, so commands answer "write failed" instead of blocking.
  if (!process_ || !process_->write_line(line)) {
    return "write failed";
  }
  return process_->read_line();
}

void ChatWindowProcess::quit() {
  if (process_) {
    process_->write_line("quit");
    process_.reset();
  }
}

} // namespace win_test
