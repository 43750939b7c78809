// A program started with pipes on its standard input and output; its input is closed and it is
// waited for when it goes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace win_test {

class ChildProcess {
public:
  // Throws std::runtime_error when the program cannot be started.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments);
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  std::uint32_t pid() const { return pid_; }
  // False when the program does not take it.
  bool write_line(const std::string& line);
  // The next line without its end; what is left when the output ends.
  std::string read_line();
  // Closes the program's input and output and waits for it to end.
  void wait();

private:
  std::uint32_t pid_ = 0;
  // Descriptors, or the system's handles; -1 for none.
  std::intptr_t process_ = -1;
  std::intptr_t to_child_ = -1;
  std::intptr_t from_child_ = -1;
};

} // namespace win_test
