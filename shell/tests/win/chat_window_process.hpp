// The stand-in chat window as a child process, scripted through its standard input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

namespace win_test {

class ChatWindowProcess {
public:
  // Runs the stand-in under the image name `image` (a copy of it in a private folder) with the
  // given options, and waits until its window is mapped.
  explicit ChatWindowProcess(std::vector<std::string> options = {},
                             const std::string& image = "weixin.exe");
  ChatWindowProcess(const ChatWindowProcess&) = delete;
  ChatWindowProcess& operator=(const ChatWindowProcess&) = delete;
  ~ChatWindowProcess();

  std::int64_t window() const { return window_; }
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // Sends one command and waits for the stand-in's answer ("ok" once the server applied it).
  std::string command(const std::string& line);
  // Ends the process and waits for it.
  void quit();

private:
  std::string read_line();

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::int64_t window_ = 0;
};

} // namespace win_test
