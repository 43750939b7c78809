/*
 * Finds this process's web-process children through /proc and holds each one by a pidfd.
 * children_of reads every thread's children list, and web_process_children keeps only the children
 * whose command name matches. A handle checks whether its process is running, and sends its last
 * signal, through the descriptor. The descendants, found by walking children_of down the tree, are
 * signalled by id.
 */
#include "framework/gtk/web_process_handles.hpp"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace framework::gtk {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream file(path);
  // A file that cannot be opened reads as empty text.
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The children of `pid` (of any of its threads), as the kernel lists them.
std::vector<pid_t> children_of(pid_t pid) {
  std::vector<pid_t> children;
  std::error_code error;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  // When the process has ended, the listing fails and the loop stops with what it found so far.
  for (auto task = std::filesystem::directory_iterator(tasks, error);
       !error && task != std::filesystem::directory_iterator(); task.increment(error)) {
    std::istringstream listed(read_text(task->path() / "children"));
    // Reading stops at the end of the list or at the first text that is not a number.
    for (pid_t child = 0; listed >> child;) {
      children.push_back(child);
    }
  }
  return children;
}

bool is_web_process_or_launcher(pid_t pid) {
  const auto name = read_text("/proc/" + std::to_string(pid) + "/comm");
  // comm holds the name cut to 15 characters plus a newline, so the prefix matches a name cut
  // short, and bwrap is compared with its newline.
  return name.starts_with("WebKitWebProces") || name == "bwrap\n";
}

} // namespace

std::vector<pid_t> web_process_children() {
  std::vector<pid_t> found;
  for (const auto child : children_of(::getpid())) {
    if (is_web_process_or_launcher(child)) {
      found.push_back(child);
    }
  }
  return found;
}

WebProcessHandle::WebProcessHandle(pid_t pid)
    : pid_(pid), descriptor_(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

WebProcessHandle::~WebProcessHandle() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

WebProcessHandle::WebProcessHandle(WebProcessHandle&& other) noexcept
    : pid_(other.pid_), descriptor_(std::exchange(other.descriptor_, -1)) {}

WebProcessHandle& WebProcessHandle::operator=(WebProcessHandle&& other) noexcept {
  // The moved-from handle takes the old descriptor and closes it when it is destroyed.
  std::swap(pid_, other.pid_);
  std::swap(descriptor_, other.descriptor_);
  return *this;
}

// The descriptor becomes readable once the process has ended.
bool WebProcessHandle::running() const {
  pollfd ended{descriptor_, POLLIN, 0};
  // A zero timeout returns at once; 0 means the descriptor is not yet readable.
  return descriptor_ >= 0 && ::poll(&ended, 1, 0) == 0;
}

void WebProcessHandle::resume() const {
  signal_tree(SIGCONT);
}

void WebProcessHandle::end() const {
  signal_tree(SIGKILL);
}

// What it started first, looked up just before, then itself by its descriptor.
void WebProcessHandle::signal_tree(int signal) const {
  if (!running()) {
    return;
  }
  std::vector<pid_t> below = children_of(pid_);
  // The vector grows while it is walked, so each child found is searched in turn, breadth-first,
  // to any depth.
  for (std::size_t at = 0; at < below.size(); ++at) {
    const auto more = children_of(below[at]);
    below.insert(below.end(), more.begin(), more.end());
  }
  for (const auto pid : below) {
    ::kill(pid, signal);
  }
  ::syscall(SYS_pidfd_send_signal, descriptor_, signal, nullptr, 0);
}

} // namespace framework::gtk
