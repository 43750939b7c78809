// The stand-in chat window as a child process, scripted through its standard input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace win_test {

class ChatWindowProcess {
public:
  // Runs the stand-in under the image name `image` (a copy of it in a private folder) with the
  // given options, and waits until its window is shown.
  explicit ChatWindowProcess(std::vector<std::string> options = {},
                             const std::string& image = "weixin.exe");
  ChatWindowProcess(const ChatWindowProcess&) = delete;
  ChatWindowProcess& operator=(const ChatWindowProcess&) = delete;
  ~ChatWindowProcess();

  std::int64_t window() const { return window_; }
  std::uint32_t pid() const { return pid_; }
  // Sends one command and waits for the stand-in's answer ("ok" once the window system applied
  // it).
  std::string command(const std::string& line);
  // Ends the process and waits for it.
  void quit();

private:
  std::optional<ChildProcess> process_;
  std::uint32_t pid_ = 0;
  std::int64_t window_ = 0;
};

} // namespace win_test
