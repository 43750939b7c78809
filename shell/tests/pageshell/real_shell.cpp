/*
 * Builds a throwaway shell install under the temp directory and starts the development backend and
 * the shell as child processes. ShellTree lays out the folders, copies the shell and supervisor
 * programs, and writes the account whitelist and a small xdg-open script that logs its arguments.
 * DevBackend and ShellProcess take their paths from a ShellTree, so the tree must outlive them.
 * Children are started through spawn with an environment from environment_with, and are signalled
 * and reaped by end. windows_of and sidebars_of find a process's visible windows through
 * win::WindowSystem.
 */
#include "real_shell.hpp"

#include <csignal>
#include <fstream>
#include <map>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "removed_folder.hpp"

// POSIX leaves environ for the program to declare; no standard header is required to.
extern char** environ;

namespace page_shell_test {
namespace fs = std::filesystem;
namespace {

// The environment of this process with `overrides` set.
std::vector<std::string> environment_with(const std::map<std::string, std::string>& overrides) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    // The name is the text before the first '='. Overridden names are skipped here and appended
    // once below, so `PATH=/usr/bin` with an override for PATH yields only the override's entry.
    if (!overrides.contains(text.substr(0, text.find('=')))) {
      entries.push_back(text);
    }
  }
  for (const auto& [name, value] : overrides) {
    entries.push_back(name + "=" + value);
  }
  return entries;
}

// `error_output`: the program's standard error, -1 for this process's own.
pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            int error_output = -1) {
  std::vector<char*> arguments;
  for (const auto& argument : argv) {
    // posix_spawn takes non-const char arrays; the pointers stay valid because the caller's
    // vectors outlive the call.
    arguments.push_back(const_cast<char*>(argument.c_str()));
  }
  arguments.push_back(nullptr);
  std::vector<char*> variables;
  for (const auto& variable : environment) {
    variables.push_back(const_cast<char*>(variable.c_str()));
  }
  variables.push_back(nullptr);
  // Nothing of the test's own (its X connection, pipes, collector sockets) reaches the program,
  // as a session's launcher hands it none either.
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (error_output >= 0) {
    ::posix_spawn_file_actions_adddup2(&actions, error_output, STDERR_FILENO);
  }
  ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = -1;
  // posix_spawn treats arguments[0] as a path without a PATH search; on failure -1 is returned.
  if (::posix_spawn(&pid, arguments[0], &actions, nullptr, arguments.data(), variables.data()) !=
      0) {
    pid = -1;
  }
  ::posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// pid is reset through the reference, so a later call, such as a destructor after stop, does
// nothing; waitpid reaps the child.
void end(pid_t& pid, int signal) {
  if (pid > 0) {
    ::kill(pid, signal);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
}

} // namespace

ShellTree::ShellTree(const std::vector<std::string>& accounts)
    : root(fs::temp_directory_path() / ("page-shell-test-" + std::to_string(::getpid()))),
      executable(root / "bin" / "vornik-sidebar"),
      supervisor(root / "bin" / "vornik-sidebar-supervisor"), local(root / "local"),
      runtime(root / "runtime"), tools(root / "tools"), opener_log(root / "opened.txt"),
      probe_port(root / "probe-port"), backend_port(root / "backend-port"),
      ipc_json(local / "VornikWin" / "ipc.json") {
  test_support::remove_folder(root);
  for (const auto& folder : {root / "app" / "client", root / "bin", local, runtime, tools}) {
    fs::create_directories(folder);
  }
  // owner_all leaves the runtime folder readable, writable and searchable by the owner alone.
  fs::permissions(runtime, fs::perms::owner_all);
  fs::copy_file(SHELL_PROGRAM, executable);
  fs::copy_file(SUPERVISOR_PROGRAM, supervisor);
  std::string listed;
  for (const auto& account : accounts) {
    // Two accounts a and b give `"a","b"`; the names go in unescaped.
    listed += (listed.empty() ? "\"" : ",\"") + account + "\"";
  }
  std::ofstream(root / "app" / "client" / "whitelist_data.json")
      << R"({"enabled":true,"wxids":[)" << listed << "]}";
  const auto opener = tools / "xdg-open";
  // Each call appends its arguments as one line to opened.txt; ShellProcess puts tools first in
  // PATH so this script is found.
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >>'" << opener_log.string() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
}

ShellTree::~ShellTree() {
  test_support::remove_folder(root);
}

// A missing log, meaning nothing was opened, yields an empty list.
std::vector<std::string> ShellTree::opened() const {
  std::vector<std::string> lines;
  std::ifstream log(opener_log);
  for (std::string line; std::getline(log, line);) {
    lines.push_back(line);
  }
  return lines;
}

DevBackend::DevBackend(const ShellTree& tree, std::string username, std::string password,
                       std::string service_wxid, const std::vector<std::string>& options) {
  // Removing a stale port file makes the wait below see only the file this backend writes.
  fs::remove(tree.backend_port);
  std::vector<std::string> argv{
      NODE_PROGRAM,  DEV_BACKEND_SCRIPT,        "--username",     std::move(username),
      "--password",  std::move(password),       "--service-wxid", std::move(service_wxid),
      "--port-file", tree.backend_port.string()};
  argv.insert(argv.end(), options.begin(), options.end());
  pid_ = spawn(argv, environment_with({}));
  // The wait's result is not checked; if no file appears, port stays 0 and the origin ends in
  // ":0".
  within(std::chrono::seconds(30), [&] { return fs::exists(tree.backend_port); });
  int port = 0;
  std::ifstream(tree.backend_port) >> port;
  origin_ = "http://127.0.0.1:" + std::to_string(port);
}

DevBackend::~DevBackend() {
  end(pid_, SIGTERM);
}

ShellProcess::ShellProcess(const ShellTree& tree, const std::string& backend_origin,
                           const fs::path& program, const StartedWith& with) {
  fs::remove(tree.probe_port);
  // With PATH unset, the value is the tools folder followed by an empty entry.
  const auto path = tree.tools.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  auto environment = with.environment;
  // These settings replace any of the same names in with.environment.
  environment.insert_or_assign("LOCALAPPDATA", tree.local.string());
  environment.insert_or_assign("XDG_RUNTIME_DIR", tree.runtime.string());
  environment.insert_or_assign("PATH", path);
  environment.insert_or_assign("GTK_MODULES", PAGE_PROBE_MODULE);
  environment.insert_or_assign("VORNIK_PAGE_PROBE", tree.probe_port.string());
  pid_ = spawn(
      {program.string(), "--anchor-process", "weixin.exe", "--backend-origin", backend_origin},
      environment_with(environment), with.error_output);
}

ShellProcess::~ShellProcess() {
  // The destructor kills outright, while stop asks with SIGTERM first.
  end(pid_, SIGKILL);
}

bool ShellProcess::running() const {
  // WNOHANG returns 0 while the child lives; once it has exited this call reaps it, and later
  // calls fail, so the answer stays false.
  return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

void ShellProcess::stop() {
  end(pid_, SIGTERM);
}

std::vector<win::Handle> windows_of(const win::WindowSystem& system, std::uint32_t pid) {
  std::vector<win::Handle> found;
  system.enum_windows([&](win::Handle window) {
    if (system.window_process_id(window) == pid && system.is_window_visible(window)) {
      found.push_back(window);
    }
    return true;
  });
  return found;
}

std::vector<win::Handle> sidebars_of(const win::WindowSystem& system, std::uint32_t pid) {
  auto found = windows_of(system, pid);
  // Windows whose title, read up to 512 units, is not exactly VornikSidebar are dropped.
  std::erase_if(found, [&](win::Handle window) {
    return system.window_text(window, 512) != u"VornikSidebar";
  });
  return found;
}

} // namespace page_shell_test
