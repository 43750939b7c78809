// The program that operators start: the supervisor, running the shell from its own folder.
#include <filesystem>
#include <string>
#include <vector>

#include "supervisor/supervise.hpp"

int main(int argc, char** argv) {
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return 101;
  }
  std::string shell = (self.parent_path() / "vornik-sidebar").string();
  std::vector<char*> arguments{shell.data()};
  arguments.insert(arguments.end(), argv + 1, argv + argc);
  arguments.push_back(nullptr);
  return supervisor::supervise(arguments.data());
}
