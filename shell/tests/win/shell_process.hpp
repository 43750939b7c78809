// The real shell as a child process in a private tree of its own: its executable (the whitelist
// lies in "app/client" beside the executable's folder), its per-user folder and its lock folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include <sys/types.h>

namespace win_test {

struct ShellTree {
  // A copy of `program` under a temporary folder named after `name`; the whitelist admits
  // `account`.
  ShellTree(const std::filesystem::path& program, const std::string& account,
            const std::string& name);
  ~ShellTree();
  ShellTree(const ShellTree&) = delete;
  ShellTree& operator=(const ShellTree&) = delete;

  std::filesystem::path root;
  std::filesystem::path executable;
  std::filesystem::path local;
  std::filesystem::path runtime;
};

// Started with "--anchor-process weixin.exe"; killed and reaped when it goes.
class ShellProcess {
public:
  explicit ShellProcess(const ShellTree& tree);
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;

  bool running() const;
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }

private:
  pid_t pid_ = -1;
};

} // namespace win_test
