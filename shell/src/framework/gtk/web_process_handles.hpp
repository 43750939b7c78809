// The processes that WebKit starts for a window's pages, as the shell itself knows them. WebKit
// learns a web process's id only from the process, once it runs: one that stopped before it told
// its id is never ended by WebKit, and ended from outside before it has told, it makes WebKit
// abort the whole shell.
#pragma once

#include <sys/types.h>

#include <vector>

namespace framework::gtk {

// This process's children that are web processes or their sandbox's launcher.
std::vector<pid_t> web_process_children();

// One such child, held by a descriptor so that a signal never reaches another process that took
// its id.
class WebProcessHandle {
public:
  explicit WebProcessHandle(pid_t pid);
  ~WebProcessHandle();
  WebProcessHandle(WebProcessHandle&& other) noexcept;
  WebProcessHandle& operator=(WebProcessHandle&& other) noexcept;

  bool running() const;
  // Continues it and what it started, so that a stopped one tells WebKit its id (and, its page
  // gone, ends by itself).
  void resume() const;
  // Ends it and what it started.
  void end() const;

private:
  void signal_tree(int signal) const;

  pid_t pid_;
  int descriptor_;
};

} // namespace framework::gtk
