// The real shell as an operator's machine runs it, for end-to-end tests under Xvfb: its
// executable in a private tree with a whitelist, the development backend, the page probe loaded
// into it (page_probe.hpp), and a stand-in desktop opener ("xdg-open" on its PATH) that records
// the addresses it is asked to open. The collector and chat windows are the test's own
// (dev_collector::CollectorPeer, win_test::ChatWindowProcess).
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include "win/window_system.hpp"

namespace page_shell_test {

struct ShellTree {
  // `accounts`: the whitelisted chat accounts.
  explicit ShellTree(const std::vector<std::string>& accounts);
  ~ShellTree();
  ShellTree(const ShellTree&) = delete;
  ShellTree& operator=(const ShellTree&) = delete;

  // What the stand-in opener was asked to open, one address per call, oldest first.
  std::vector<std::string> opened() const;

  std::filesystem::path root;
  std::filesystem::path executable;
  std::filesystem::path supervisor; // beside `executable`, which it runs
  std::filesystem::path local;      // LOCALAPPDATA
  std::filesystem::path runtime;
  std::filesystem::path tools; // first on the shell's PATH
  std::filesystem::path opener_log;
  std::filesystem::path probe_port;
  std::filesystem::path backend_port;
  std::filesystem::path ipc_json; // where the collector's descriptor belongs
};

// dev/backend/dev_backend.mjs on a free loopback port, for one demo account; `service_wxid` is the
// chat account whose customers the demo world holds; `options` go on its command line.
class DevBackend {
public:
  DevBackend(const ShellTree& tree, std::string username, std::string password,
             std::string service_wxid, const std::vector<std::string>& options = {});
  ~DevBackend();
  DevBackend(const DevBackend&) = delete;
  DevBackend& operator=(const DevBackend&) = delete;
  const std::string& origin() const { return origin_; }

private:
  pid_t pid_ = -1;
  std::string origin_;
};

// What a program is started with beyond the tree's own settings.
struct StartedWith {
  // Variables set or replaced in the test's environment.
  std::map<std::string, std::string> environment;
  // Its standard error; -1 for the test's own.
  int error_output = -1;
};

class ShellProcess {
public:
  // Starts `program`: the tree's shell, or its supervisor.
  ShellProcess(const ShellTree& tree, const std::string& backend_origin,
               const std::filesystem::path& program, const StartedWith& with = {});
  ShellProcess(const ShellTree& tree, const std::string& backend_origin)
      : ShellProcess(tree, backend_origin, tree.executable) {}
  ~ShellProcess();
  ShellProcess(const ShellProcess&) = delete;
  ShellProcess& operator=(const ShellProcess&) = delete;
  bool running() const;
  std::uint32_t pid() const { return static_cast<std::uint32_t>(pid_); }
  // Ends the shell as the session's end does (SIGTERM) and waits for it.
  void stop();

private:
  pid_t pid_ = -1;
};

// The shown top-level windows of a process, and those of them that are sidebars.
std::vector<win::Handle> windows_of(const win::WindowSystem& system, std::uint32_t pid);
std::vector<win::Handle> sidebars_of(const win::WindowSystem& system, std::uint32_t pid);

// Presses and releases the first mouse button at (x, y) inside `window`, as the user does.
bool click(std::int64_t window, int x, int y);
// Moves the pointer to (x, y) inside `window`, as the user does.
bool move_pointer(std::int64_t window, int x, int y);
// How many tooltip windows the screen shows.
int shown_tooltips();

template <class Condition> bool within(std::chrono::seconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return condition();
}

} // namespace page_shell_test
