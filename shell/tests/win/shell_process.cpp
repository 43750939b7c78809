/*
 * Builds a tree under the temporary folder, named by the caller and this pid, with a copy of the
 * shell, a whitelist and per-user and runtime folders, then starts that copy as a child pointed at
 * the tree through its environment.
 */
#include "shell_process.hpp"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "removed_folder.hpp"

extern char** environ;

namespace win_test {

namespace fs = std::filesystem;

ShellTree::ShellTree(const fs::path& program, const std::string& account, const std::string& name)
    : root(fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()))),
      executable(root / "bin" / program.filename()), local(root / "local"),
      runtime(root / "runtime") {
  // A tree left from an earlier run with the same name and pid is cleared, since copy_file fails
  // when the target exists.
  test_support::remove_folder(root);
  fs::create_directories(root / "app" / "client");
  fs::create_directories(root / "bin");
  fs::create_directories(local);
  fs::create_directories(runtime);
  fs::copy_file(program, executable);
  std::ofstream(root / "app" / "client" / "whitelist_data.json")
      << R"({"enabled":true,"wxids":[")" << account << R"("]})";
}

ShellTree::~ShellTree() {
  test_support::remove_folder(root);
}

// The variables are set in this process and handed on through environ, so they stay set for later
// children too.
ShellProcess::ShellProcess(const ShellTree& tree) {
  ::setenv("LOCALAPPDATA", tree.local.c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", tree.runtime.c_str(), 1);
  const std::string program = tree.executable.string();
  std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>("--anchor-process"),
                          const_cast<char*>("weixin.exe"), nullptr};
  if (::posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    // A failed spawn leaves pid_ at -1, so running() answers false and the destructor sends no
    // signal.
    pid_ = -1;
  }
}

ShellProcess::~ShellProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

bool ShellProcess::running() const {
  // With WNOHANG, waitpid returns 0 only while the child has not yet exited.
  return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

} // namespace win_test
