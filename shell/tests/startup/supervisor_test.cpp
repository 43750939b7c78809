// The supervisor as a program, with a stand-in for the shell beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "win/named_mutex.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Empty for a file that cannot be read: also for one of /proc whose process is collected while it
// is read, which fails the read rather than ending it.
std::string read_text(const std::string& path) {
  std::ifstream file(path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

using namespace std::chrono_literals;

// A copy of the supervisor in a folder of its own, whose "shell" sleeps as long as it is told.
class SupervisorBeside : public ::testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(SUPERVISOR_PROGRAM, supervisor);
    fs::create_symlink("/bin/sleep", folder / "vornik-sidebar");
  }
  void TearDown() override { fs::remove_all(folder); }

  // Puts a script, written through the stream returned, in place of the shell.
  std::ofstream stand_in() const {
    fs::remove(folder / "vornik-sidebar");
    std::ofstream script(folder / "vornik-sidebar");
    fs::permissions(folder / "vornik-sidebar", fs::perms::owner_all);
    return script;
  }

  // Starts the supervisor, with `preload` (a library path) preloaded into it when given, and its
  // standard error on `error_output` when given; with `no_standard_streams`, all three closed.
  pid_t start(const std::string& seconds, const std::string& preload = "",
              int error_output = -1) const {
    std::string program = supervisor.string();
    std::string argument = seconds;
    char* argv[] = {program.data(), argument.data(), nullptr};
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      variables.emplace_back(*variable);
    }
    if (!preload.empty()) {
      variables.push_back("LD_PRELOAD=" + preload);
      // The preloaded module comes before the address sanitizer's runtime, which would otherwise
      // end the supervisor before `main`.
      const auto options = std::ranges::find_if(variables, [](const std::string& variable) {
        return variable.starts_with("ASAN_OPTIONS=");
      });
      if (options == variables.end()) {
        variables.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
      } else {
        *options += ":verify_asan_link_order=0";
      }
    }
    std::vector<char*> environment;
    for (auto& variable : variables) {
      environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    if (error_output == no_standard_streams) {
      for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::posix_spawn_file_actions_addclose(&actions, stream);
      }
    } else if (error_output >= 0) {
      ::posix_spawn_file_actions_adddup2(&actions, error_output, STDERR_FILENO);
    }
    pid_t pid = 0;
    const bool spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environment.data()) == 0;
    ::posix_spawn_file_actions_destroy(&actions);
    return spawned ? pid : -1;
  }

  static constexpr int no_standard_streams = -2;

  // Starts the supervisor, with `preload` preloaded when given, and its standard error on a new
  // file at `errors_path`; -1 for none.
  pid_t start_writing_to(const fs::path& errors_path, const std::string& preload = "") const {
    const int errors = ::open(errors_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (errors < 0) {
      return -1;
    }
    const pid_t pid = start("600", preload, errors);
    ::close(errors);
    return pid;
  }

  // `pid`'s wait status when it ended within `limit`; -1 when it did not. Collected either way.
  static int status_within(pid_t pid, std::chrono::milliseconds limit) {
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    if (ended != pid) {
      ::kill(pid, SIGKILL); // its shell goes with it
      ::waitpid(pid, nullptr, 0);
      return -1;
    }
    return status;
  }

  // Whether `pid` ended within `limit`; collected either way.
  static bool ended_within(pid_t pid, std::chrono::milliseconds limit) {
    return status_within(pid, limit) != -1;
  }

  const fs::path folder =
      fs::temp_directory_path() / ("supervisor-test-" + std::to_string(::getpid()));
  const fs::path supervisor = folder / "vornik-sidebar-supervisor";
};

// The supervisor's child while the kernel names it `name`: 0 for none. A child that has not yet
// become the shell bears the supervisor's name, cut to 15 characters.
pid_t child_named(pid_t supervisor, const std::string& name) {
  const auto children = read_text("/proc/" + std::to_string(supervisor) + "/task/" +
                                  std::to_string(supervisor) + "/children");
  const pid_t child = std::atoi(children.c_str());
  return child > 0 && read_text("/proc/" + std::to_string(child) + "/comm") == name + "\n" ? child
                                                                                           : 0;
}
const std::string unstarted = "vornik-sidebar-";
const std::string started = "vornik-sidebar";

// The supervisor's child once it is the shell named `name`, waited for up to `limit`; 0 for none.
// `other_than`: a shell seen before, which does not count.
pid_t shell_within(pid_t supervisor, const std::string& name, std::chrono::milliseconds limit,
                   pid_t other_than = 0) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t shell = child_named(supervisor, name);
    if ((shell != 0 && shell != other_than) || std::chrono::steady_clock::now() >= deadline) {
      return shell != other_than ? shell : 0;
    }
    std::this_thread::sleep_for(1ms);
  }
}

// Whether `pid` is a process that has not ended (a zombie has).
bool alive(pid_t pid) {
  const auto stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// A stop signal that comes while the supervisor starts its shell reaches the shell: the child,
// a copy of the supervisor until it runs the shell, must not catch it with the supervisor's
// handler and so lose it, leaving both running.
TEST_F(SupervisorBeside, AStopSignalAsTheShellStartsEndsSupervisorAndShell) {
  int reached = 0;
  for (int attempt = 0; attempt < 20; ++attempt) {
    const pid_t pid = start("600");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (child_named(pid, unstarted) == 0 && std::chrono::steady_clock::now() < deadline) {
    }
    reached += child_named(pid, unstarted) != 0 ? 1 : 0;
    ::kill(pid, SIGTERM);
    ASSERT_TRUE(ended_within(pid, 3s)) << "the supervisor took no notice of SIGTERM";
  }
  EXPECT_GT(reached, 0) << "no signal came before the child became the shell";
}

// A stop signal that comes just as the supervisor goes to wait for its shell ends both, also where
// the signal's handling waits for the program's next library call (as under the thread sanitizer)
// and that call is the wait.
TEST_F(SupervisorBeside, AStopSignalAsTheSupervisorGoesToWaitForItsShellEndsBoth) {
  const pid_t pid = start("600", SIGNAL_AS_IT_WAITS_FOR_A_CHILD);
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(ended_within(pid, 5s)) << "the supervisor took no notice of SIGTERM";
}

// Started as `nohup` starts it, the supervisor and its shell go on through a hangup, as the shell
// alone would; other stop signals still end both.
TEST_F(SupervisorBeside, AHangupIgnoredOnStartStaysIgnoredBySupervisorAndShell) {
  const auto before = ::signal(SIGHUP, SIG_IGN);
  const pid_t pid = start("600");
  ::signal(SIGHUP, before);
  ASSERT_GT(pid, 0);
  pid_t shell = 0;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while ((shell = child_named(pid, started)) == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_NE(shell, 0) << "the supervisor started no shell";

  ::kill(pid, SIGHUP);
  ::kill(shell, SIGHUP);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), 0) << "the supervisor ended on a hangup";
  EXPECT_EQ(child_named(pid, started), shell) << "the shell ended on a hangup";

  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
}

// A shell started again is told so through its environment, a first one is not, even when the
// supervisor's own environment says so.
TEST_F(SupervisorBeside, OnlyAShellStartedAgainIsToldItIsARestart) {
  const auto starts = folder / "starts";
  stand_in() << "#!/bin/sh\necho \"${VORNIK_SIDEBAR_RESTARTED:-first}\" >>" << starts
             << "\n[ \"$(wc -l <" << starts << ")\" -ge 2 ] && exec sleep \"$1\"\nkill -KILL $$\n";

  ::setenv("VORNIK_SIDEBAR_RESTARTED", "1", 1);
  const pid_t pid = start("600");
  ::unsetenv("VORNIK_SIDEBAR_RESTARTED");
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (child_named(pid, "sleep") == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
  EXPECT_EQ(read_text(starts), "first\n1\n");
}

// A shell that its stall watchdog ended (its stall record, written while it ran, names it, with
// "exit", and it exited 0) is started again, as after a crash, whatever its wall clock said then;
// any other exit ends the supervisor with the shell's code: also a stop signal that ends the shell
// while its watchdog holds before the exit.
TEST_F(SupervisorBeside, AShellEndedByItsStallWatchdogIsStartedAgainAndNoOtherExit) {
  const char* now = "$(date +%s.%N)";
  // The wall clock set back an hour since the shell started (a clock that was ahead at boot,
  // put right by time synchronisation): the record's time lies before the shell's start.
  const char* set_back = "$(($(date +%s) - 3600))";
  const struct {
    const char* name;
    // The stall record that the first start leaves: its "action", whose pid it names ("itself"
    // or another) and when it was made ("at"); no record when `action` is null.
    const char* action;
    bool names_itself;
    const char* at;
    int exit_code;
    bool started_again;
  } cases[] = {
      {"a record naming it with exit", "exit", true, now, 0, true},
      {"no record", nullptr, false, now, 0, false},
      {"a record naming another pid", "exit", false, now, 0, false},
      {"a record naming it with none", "none", true, now, 0, false},
      {"a record naming it with exit, its clock set back since it started", "exit", true, set_back,
       0, true},
      {"a record naming it with exit, then SIGTERM", "exit", true, now, 128 + SIGTERM, false},
      {"a record naming it with exit, then SIGINT", "exit", true, now, 128 + SIGINT, false},
  };
  const auto local = folder / "local";
  const auto starts = folder / "starts";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(local);
    fs::remove(starts);
    auto script = stand_in();
    script << "#!/bin/sh\necho \"${VORNIK_SIDEBAR_RESTARTED:-first}\" >>" << starts
           << "\n[ \"$(wc -l <" << starts << ")\" -ge 2 ] && exec sleep \"$1\"\n";
    if (c.action != nullptr) {
      script << "mkdir -p \"$LOCALAPPDATA/VornikWin\"\n"
             << "printf '{\"action\":\"%s\",\"at\":%s,\"pid\":%d}' " << c.action << ' ' << c.at
             << ' ' << (c.names_itself ? "$$" : "1")
             << " >\"$LOCALAPPDATA/VornikWin/shell_stall.json\"\n";
    }
    script << "exit " << c.exit_code << '\n';
    script.close();

    ::setenv("LOCALAPPDATA", local.c_str(), 1);
    const pid_t pid = start("600");
    ::unsetenv("LOCALAPPDATA");
    ASSERT_GT(pid, 0);
    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && child_named(pid, "sleep") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    if (c.started_again) {
      EXPECT_EQ(ended, 0) << "the supervisor ended with " << status;
      EXPECT_EQ(read_text(starts), "first\n1\n");
      ::kill(pid, SIGTERM);
      EXPECT_TRUE(ended == pid || ended_within(pid, 3s));
    } else {
      EXPECT_EQ(ended, pid) << "the supervisor did not end with its shell";
      if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << status;
      EXPECT_EQ(read_text(starts), "first\n");
    }
  }
}

// A stall record that names the shell and "exit" but was there before the shell started (left by
// an earlier process of the same pid, in an earlier boot, whose watchdog's hold a log-off cut
// short) is not the shell's end by its watchdog, whatever time it bears: the shell that quits is
// not started again. The supervisor runs in a process-id namespace of its own, where its first
// shell gets the same pid each time.
TEST_F(SupervisorBeside, AStallRecordThereBeforeTheShellStartedIsNotItsWatchdogsEnd) {
  const auto local = folder / "local";
  const auto record = local / "VornikWin" / "shell_stall.json";
  const auto starts = folder / "starts";
  stand_in() << "#!/bin/sh\necho $$ >>" << starts << "\n[ \"$(wc -l <" << starts
             << ")\" -ge 2 ] && exec sleep \"$1\"\nexit 0\n";
  // Runs the supervisor so until it ends (5 s at most); its exit status, -1 when it did not end.
  const auto run_in_own_pids = [&] {
    std::string unshare = "unshare";
    std::string pids = "--pid";
    std::string fork = "--fork";
    std::string kill_child = "--kill-child";
    std::string program = supervisor.string();
    std::string seconds = "600";
    char* argv[] = {unshare.data(), pids.data(),    fork.data(), kill_child.data(),
                    program.data(), seconds.data(), nullptr};
    ::setenv("LOCALAPPDATA", local.c_str(), 1);
    pid_t pid = 0;
    const bool spawned = ::posix_spawnp(&pid, "unshare", nullptr, nullptr, argv, environ) == 0;
    ::unsetenv("LOCALAPPDATA");
    return spawned ? status_within(pid, 5s) : -1;
  };

  // With no record, the shell that quits ends the supervisor; its pid is the one to name.
  fs::remove_all(local);
  fs::remove(starts);
  const int quit = run_in_own_pids();
  ASSERT_TRUE(WIFEXITED(quit) && WEXITSTATUS(quit) == 0)
      << quit << ": cannot run the supervisor in a process-id namespace of its own";
  const auto shells_pid = read_text(starts);

  const struct {
    const char* name;
    double at_from_now;
  } cases[] = {
      {"made a minute before", -60},
      {"made an hour after, by a clock that was ahead then", 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(starts);
    fs::create_directories(record.parent_path());
    const double at =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() +
        c.at_from_now;
    std::ofstream(record) << "{\"action\":\"exit\",\"at\":" << std::fixed << at
                          << ",\"pid\":" << std::atoi(shells_pid.c_str()) << "}";
    const int status = run_in_own_pids();
    const auto started = read_text(starts);
    ASSERT_EQ(started.substr(0, started.find('\n') + 1), shells_pid)
        << "the shell did not get the pid that the record names";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(started, shells_pid) << "the shell that quit was started again";
  }
}

// Whether `pid`'s process ignores `signal`, as the kernel lists it.
bool ignores(pid_t pid, int signal) {
  const auto status = read_text("/proc/" + std::to_string(pid) + "/status");
  const auto field = status.find("\nSigIgn:\t");
  return field != std::string::npos &&
         (std::stoull(status.substr(field + 9, 16), nullptr, 16) >> (signal - 1) & 1) != 0;
}

// A shell that dies is started again also by a supervisor started with SIGCHLD ignored (by a
// launcher that ignores it, then runs the supervisor), and the shell does not inherit that: with
// it ignored, the kernel collects the shell itself and tells nobody.
TEST_F(SupervisorBeside, AShellThatDiesIsStartedAgainWhateverTheChildSignalsDisposition) {
  const auto starts = folder / "starts";
  stand_in() << "#!/bin/sh\necho >>" << starts << "\n[ \"$(wc -l <" << starts
             << ")\" -ge 2 ] && exec sleep \"$1\"\nkill -KILL $$\n";
  for (const auto disposition : {SIG_DFL, SIG_IGN}) {
    SCOPED_TRACE(disposition == SIG_IGN ? "ignored" : "default");
    fs::remove(starts);
    const auto before = ::signal(SIGCHLD, disposition);
    const pid_t pid = start("600");
    ::signal(SIGCHLD, before);
    ASSERT_GT(pid, 0);
    const pid_t shell = shell_within(pid, "sleep", 5s);
    EXPECT_NE(shell, 0) << "the shell was not started again";
    if (shell != 0) {
      EXPECT_FALSE(ignores(shell, SIGCHLD)) << "the shell inherited SIGCHLD ignored";
    }
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ended_within(pid, 3s));
  }
}

// A shell that ends with 1 as the single-instance lock turns it away: the supervisor says that
// another sidebar shell is running only when another holds the lock, and when the lock cannot be
// tested, it says why instead.
TEST_F(SupervisorBeside, TheSupervisorSaysAnotherShellIsRunningOnlyWhenOneHoldsTheLock) {
  stand_in() << "#!/bin/sh\nexit 1\n";
  const auto runtime = folder / "runtime";
  const auto lock = runtime / "Local.VornikWinSidebar.lock";
  const auto errors_path = folder / "errors";
  const struct {
    const char* name;
    // Makes the lock path as the case has it; returns what holds the lock, if anything.
    std::optional<win::NamedMutex> (*make)(const fs::path& lock);
    // What the supervisor says; "{}" stands for the lock's path.
    const char* said;
  } cases[] = {
      {"held by another",
       [](const fs::path&) { return win::NamedMutex::create("Local\\VornikWinSidebar"); },
       "another sidebar shell is running\n"},
      {"free",
       [](const fs::path& lock) {
         std::ofstream(lock).put('x');
         return std::optional<win::NamedMutex>();
       },
       ""},
      {"a link",
       [](const fs::path& lock) {
         fs::create_symlink(lock.parent_path() / "elsewhere", lock);
         return std::optional<win::NamedMutex>();
       },
       "cannot test the single-instance lock {}: Too many levels of symbolic links\n"},
      {"a folder",
       [](const fs::path& lock) {
         fs::create_directory(lock);
         return std::optional<win::NamedMutex>();
       },
       "cannot test the single-instance lock {}: Is a directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(runtime);
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto holder = c.make(lock);
    const pid_t pid = start_writing_to(errors_path);
    ::unsetenv("XDG_RUNTIME_DIR");
    ASSERT_GT(pid, 0);
    const int status = status_within(pid, 5s);
    ASSERT_NE(status, -1) << "the supervisor did not end with its shell";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    std::string said = c.said;
    if (const auto path = said.find("{}"); path != std::string::npos) {
      said.replace(path, 2, lock.string());
    }
    EXPECT_EQ(read_text(errors_path), said);
  }
}

// A child that the supervisor inherits, run in place of a process that had started it, is
// collected when it ends rather than left a zombie for the supervisor's life.
TEST_F(SupervisorBeside, AChildItInheritsIsCollectedWhenItEnds) {
  const auto inherited_file = folder / "inherited";
  std::string shell = "/bin/sh";
  std::string script = "sleep 0.2 & echo $! >" + inherited_file.string() + "; exec \"$0\" 600";
  std::string dash_c = "-c";
  std::string program = supervisor.string();
  char* argv[] = {shell.data(), dash_c.data(), script.data(), program.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, shell.c_str(), nullptr, nullptr, argv, environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  pid_t inherited = 0;
  while ((inherited = std::atoi(read_text(inherited_file).c_str())) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_GT(inherited, 0);
  // Gone from the process table once collected; a zombie until then.
  while (fs::exists("/proc/" + std::to_string(inherited)) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(inherited)))
      << "the inherited child stays a zombie";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
}

// A stop signal that comes just as the supervisor goes to wait before starting a dying shell again
// ends that wait: an operator who logs off is not kept for up to a minute.
TEST_F(SupervisorBeside, AStopSignalAsTheWaitBeforeARestartBeginsEndsTheSupervisorAtOnce) {
  stand_in() << "#!/bin/sh\nkill -KILL $$\n";

  // The shell dies at once each time: waits of one, two and four seconds, the last of which the
  // signal meets. Ended within a second of the signal is at once; a wait run out takes four.
  const auto signalled_at = folder / "signalled-at";
  ::setenv("SIGNALLED_AT", signalled_at.c_str(), 1);
  const pid_t pid = start("600", SIGNAL_AS_IT_SLEEPS);
  ::unsetenv("SIGNALLED_AT");
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  const auto ended_at = std::chrono::steady_clock::now();
  if (ended != pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    FAIL() << "the supervisor took no notice of the stop signal";
  }
  const auto signalled = read_text(signalled_at);
  ASSERT_FALSE(signalled.empty()) << "the supervisor met no wait of four seconds";
  // Both moments are of the monotonic clock, which steady_clock reads on Linux.
  const auto after_signal =
      ended_at.time_since_epoch() - std::chrono::nanoseconds(std::stoll(signalled));
  EXPECT_LT(after_signal, 1s) << "the supervisor waited out the four seconds after the signal";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
}

// A new pseudo-terminal: its controlling side, open here; `name` names the other. -1 for none.
int open_terminal(std::string& name) {
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0 || ::grantpt(terminal) != 0 || ::unlockpt(terminal) != 0) {
    return -1;
  }
  name = ::ptsname(terminal);
  return terminal;
}

// How many writes `pid` has made so far, as the kernel counts them; -1 when it cannot be read.
long long writes_made(pid_t pid) {
  std::istringstream io(read_text("/proc/" + std::to_string(pid) + "/io"));
  std::string field;
  long long count = -1;
  while (io >> field >> count) {
    if (field == "syscw:") {
      return count;
    }
  }
  return -1;
}

// The supervisor never dies of its own notice: with its standard error a pipe that nobody reads
// (a closed terminal, a logger gone) or a log file at the size limit, the note it writes as the
// shell dies must fail and not end it; with a terminal whose output is suspended (Ctrl+S), it must
// not wait there, with no shell, for someone to resume it. Nor may the shell, whose standard error
// the supervisor drains: its writes, far more than a pipe or a terminal holds, go through. And a
// note that the output refuses at once is not tried again without a pause, spinning a core for as
// long as the output refuses.
TEST_F(SupervisorBeside, AShellThatDiesIsStartedAgainWhenTheSupervisorsOutputFails) {
  const auto wrote = folder / "wrote";
  stand_in()
      << "#!/bin/sh\ni=0\nwhile [ $i -lt 5000 ]; do\n"
      << "  echo \"a line of the shell's standard error, number $i\" >&2\n  i=$((i + 1))\ndone\n"
      << "echo $$ >" << wrote << ".tmp\nmv " << wrote << ".tmp " << wrote
      << "\nexec sleep \"$1\"\n";
  // The shell that wrote all its lines within `limit`, 0 for none.
  const auto written_within = [&](std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!fs::exists(wrote) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    const pid_t shell = std::atoi(read_text(wrote).c_str());
    fs::remove(wrote);
    return shell;
  };
  // An errors file that already holds as much as the limit allows: the limit must leave room
  // for what a program writes as it starts (a sanitizer's runtime does), but not for a note.
  constexpr rlim_t errors_limit = 1 << 20;
  struct Output {
    const char* name;
    // Makes the standard error to give the supervisor: its write end, -1 for none. `held`: what
    // must stay open meanwhile, closed after the case.
    int (*make)(const fs::path& folder, int& held);
    // The limit on the size of files it writes, the same as its parent's when none.
    std::optional<rlim_t> file_size_limit;
  };
  const Output outputs[] = {
      {"a pipe nobody reads",
       [](const fs::path&, int&) {
         int ends[2];
         if (::pipe2(ends, O_CLOEXEC) != 0) {
           return -1;
         }
         ::close(ends[0]);
         return ends[1];
       },
       std::nullopt},
      {"a file at the size limit",
       [](const fs::path& folder, int&) {
         const int file =
             ::open((folder / "errors").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
         return file >= 0 && ::ftruncate(file, errors_limit) == 0 ? file : -1;
       },
       errors_limit},
      {"a terminal whose output is suspended",
       [](const fs::path&, int& held) {
         std::string name;
         held = open_terminal(name);
         const int output = held < 0 ? -1 : ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
         return output >= 0 && ::tcflow(output, TCOOFF) == 0 ? output : -1;
       },
       std::nullopt},
  };
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    int held = -1;
    const int error_output = output.make(folder, held);
    ASSERT_GE(error_output, 0);
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    if (output.file_size_limit) {
      const rlimit limited{*output.file_size_limit, before.rlim_max};
      ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    const pid_t pid = start("600", "", error_output);
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::close(error_output);
    ASSERT_GT(pid, 0);
    const pid_t first = written_within(10s);
    EXPECT_NE(first, 0) << "the shell's writes did not go through";
    if (first > 0) {
      ::kill(first, SIGKILL);
      EXPECT_NE(written_within(10s), 0)
          << "the shell was not started again, or its writes did not go through";
      const auto writes_before = writes_made(pid);
      std::this_thread::sleep_for(1s);
      const auto writes_after = writes_made(pid);
      ASSERT_GE(writes_before, 0);
      // A try or two a second; a note tried again at once makes thousands.
      EXPECT_LT(writes_after - writes_before, 20) << "writes within a second of no output";
    }
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ended_within(pid, 3s));
    if (held >= 0) {
      ::close(held);
    }
  }
}

// What a dead shell wrote comes out before the supervisor's word on its end, its unfinished last
// line ended, not glued to the first line of the shell started next: also when the relay is slow
// to read, so that the shell's last lines still wait in the pipe as the word on its end comes.
TEST_F(SupervisorBeside, ADeadShellsLastWordsComeBeforeTheNoteOfItsEnd) {
  const auto starts = folder / "starts";
  stand_in() << "#!/bin/bash\necho >>" << starts << "\n[ \"$(wc -l <" << starts
             << ")\" -ge 2 ] && { echo next shell >&2; exec sleep \"$1\"; }\n"
             << "for i in $(seq 2000); do echo \"line $i\"; done >&2\nprintf 'last words' >&2\n"
             << "kill -KILL $$\n";
  const auto errors_path = folder / "errors";
  for (const std::string preload : {"", READ_PIPES_SLOWLY}) {
    SCOPED_TRACE(preload.empty() ? "read at once" : "read slowly");
    fs::remove(starts);
    const pid_t pid = start_writing_to(errors_path, preload);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (child_named(pid, "sleep") == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ended_within(pid, 5s));

    const auto written = read_text(errors_path);
    const auto last_line = written.find("line 2000\n");
    const auto last_words = written.find("last words\n");
    const auto note = written.find("the shell ended by signal 9 ");
    const auto next = written.find("next shell\n");
    ASSERT_NE(last_line, std::string::npos) << written;
    ASSERT_NE(last_words, std::string::npos) << written;
    EXPECT_LT(last_line, last_words);
    EXPECT_LT(last_words, note) << written.substr(last_line);
    EXPECT_NE(next, std::string::npos);
    EXPECT_LT(note, next) << written.substr(last_line);
  }
}

// What the shell writes in a burst goes through whole to an output that takes everything, a
// regular file: the burst must not outrun the supervisor's passing on, nor a line far longer than
// a write be cut where the supervisor's writes meet.
TEST_F(SupervisorBeside, AShellsBurstOfLinesArrivesWholeInARegularFile) {
  constexpr int lines = 2'000'000;
  constexpr int long_line = 1'000'000;
  std::string short_lines;
  for (int line = 1; line <= lines; ++line) {
    short_lines += std::to_string(line);
    short_lines += '\n';
  }
  const struct {
    const char* name;
    // What the shell runs to write it to its standard error.
    std::string command;
    std::string burst;
  } cases[] = {
      {"many short lines", "seq " + std::to_string(lines), short_lines},
      {"one long line", "head -c " + std::to_string(long_line) + " /dev/zero | tr '\\0' x; echo",
       std::string(long_line, 'x') + '\n'},
  };
  const auto wrote = folder / "wrote";
  const auto errors_path = folder / "errors";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(wrote);
    stand_in() << "#!/bin/sh\n{ " << c.command << "; } >&2\n: >" << wrote
               << "\nexec sleep \"$1\"\n";
    const pid_t pid = start_writing_to(errors_path);
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while ((!fs::exists(wrote) || fs::file_size(errors_path) < c.burst.size()) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fs::exists(wrote)) << "the shell's writes did not go through";
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ended_within(pid, 3s));
    const auto written = read_text(errors_path);
    EXPECT_EQ(written.size(), c.burst.size());
    EXPECT_TRUE(written == c.burst) << "the burst did not arrive as it was written";
  }
}

// Each of the lines of `text`, without their ends; an unfinished last line as well.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The supervisor's notes are never left out for what the shell's group writes, nor put inside one
// of its lines: with a program outside the group (a browser opened for a link) writing all the time
// into the group's standard error, faster than the supervisor's output takes it, so that what
// waits for that output is always full, each note on a shell's death arrives whole, on a line of
// its own, and no line of that program is cut by one. Also when the output takes nothing for a
// while as the first shell dies, so that what the program writes meanwhile is dropped.
TEST_F(SupervisorBeside, TheSupervisorsNotesArriveWholeWhileAWriterKeepsItsOutputBusy) {
  const auto starts = folder / "starts";
  const auto writer = folder / "writer";
  const std::string writers_line = "a line of a program outside the group";
  // The first shell leaves the writer running, in a session of its own, in lines cut across its
  // writes; the first two die, the third stays.
  stand_in() << "#!/bin/sh\necho >>" << starts << "\nstarted=$(wc -l <" << starts << ")\n"
             << "[ \"$started\" -ge 3 ] && exec sleep \"$1\"\n"
             << "if [ \"$started\" -eq 1 ]; then\n"
             << "  setsid sh -c 'echo $$ >" << writer << ".tmp; mv " << writer << ".tmp " << writer
             << "; yes \"" << writers_line << "\" | dd bs=999 iflag=fullblock status=none' >&2 &\n"
             << "  while [ ! -e " << writer << " ]; do sleep 0.01; done\nfi\nkill -KILL $$\n";
  const std::regex note("the shell ended by signal 9 after [0-9]+ ms; starting it again in "
                        "[0-9]+ ms");
  for (const auto pause : {0ms, 10000ms}) {
    SCOPED_TRACE("output taking nothing for its first " + std::to_string(pause.count()) + " ms");
    fs::remove(starts);
    fs::remove(writer);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    const pid_t pid = start("600", "", output[1]);
    ::close(output[1]);
    ASSERT_GT(pid, 0);
    // Taken slowly, a few megabytes a second, as a terminal would.
    std::string written;
    std::thread reader([&, pause] {
      std::this_thread::sleep_for(pause);
      char buffer[4096];
      for (ssize_t got = 0; (got = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        written.append(buffer, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(1ms);
      }
    });
    const pid_t last = shell_within(pid, "sleep", 15s);
    EXPECT_NE(last, 0) << "the shell was not started again twice";
    // The notes are out of the supervisor before it ends.
    std::this_thread::sleep_for(pause);
    const pid_t writers_group = std::atoi(read_text(writer).c_str());
    EXPECT_GT(writers_group, 0);
    if (writers_group > 0) {
      ::kill(-writers_group, SIGKILL);
    }
    ::kill(pid, SIGTERM);
    EXPECT_TRUE(ended_within(pid, 5s));
    reader.join();
    ::close(output[0]);

    auto lines = lines_of(written);
    // The supervisor's end cuts the line that the writer had not finished when it was killed.
    if (!lines.empty()) {
      lines.pop_back();
    }
    int notes = 0;
    for (const auto& line : lines) {
      if (line == writers_line) {
        continue;
      }
      EXPECT_TRUE(std::regex_match(line, note)) << "a line cut or run together: " << line;
      notes += std::regex_match(line, note) ? 1 : 0;
    }
    EXPECT_EQ(notes, 2) << "a note was left out";
  }
}

// Started with its standard streams closed, the supervisor opens each on /dev/null, for itself and
// the shell (whose standard error goes on to the supervisor's through the pipe it drains): a
// stream left closed would be the next file the shell opens (its X connection, say), and what the
// shell writes to it would go there.
TEST_F(SupervisorBeside, AShellOfASupervisorStartedWithoutStandardStreamsHasThemOnDevNull) {
  const pid_t pid = start("600", "", no_standard_streams);
  ASSERT_GT(pid, 0);
  const pid_t shell = shell_within(pid, started, 5s);
  EXPECT_NE(shell, 0) << "the supervisor started no shell";
  const auto stream_of = [](pid_t process, int stream) {
    std::error_code error;
    return fs::read_symlink("/proc/" + std::to_string(process) + "/fd/" + std::to_string(stream),
                            error)
        .string();
  };
  EXPECT_EQ(stream_of(shell, STDIN_FILENO), "/dev/null");
  EXPECT_EQ(stream_of(shell, STDOUT_FILENO), "/dev/null");
  EXPECT_TRUE(stream_of(shell, STDERR_FILENO).starts_with("pipe:"));
  EXPECT_EQ(stream_of(pid, STDERR_FILENO), "/dev/null");
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
}

// A stop signal reaches a shell that is stopped: both end, rather than the signal waiting in the
// stopped shell while the supervisor waits for it.
TEST_F(SupervisorBeside, AStopSignalEndsAStoppedShellAndTheSupervisor) {
  const pid_t pid = start("600");
  ASSERT_GT(pid, 0);
  const pid_t shell = shell_within(pid, started, 5s);
  ASSERT_NE(shell, 0) << "the supervisor started no shell";
  ::kill(shell, SIGSTOP);

  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s)) << "the supervisor waits for its stopped shell";
  EXPECT_FALSE(alive(shell)) << "the stopped shell outlived its supervisor";
}

// What the shell started goes with it: a process of it that was stopped when the shell was killed
// (a web process, say) does not stay behind, re-parented and holding its memory.
TEST_F(SupervisorBeside, NothingOfAKilledShellStaysBehindItEvenStopped) {
  const auto child_file = folder / "child";
  stand_in() << "#!/bin/sh\n[ -e " << child_file
             << " ] || { sleep \"$1\" & kill -STOP $!; echo $! >" << child_file << ".tmp; mv "
             << child_file << ".tmp " << child_file << "; }\nexec sleep \"$1\"\n";

  const pid_t pid = start("600");
  ASSERT_GT(pid, 0);
  const pid_t shell = shell_within(pid, "sleep", 5s);
  ASSERT_NE(shell, 0) << "the supervisor started no shell";
  const pid_t stopped_child = std::atoi(read_text(child_file).c_str());
  ASSERT_GT(stopped_child, 0);
  ASSERT_TRUE(alive(stopped_child));

  ::kill(shell, SIGKILL);
  EXPECT_NE(shell_within(pid, "sleep", 5s, shell), 0) << "the shell was not started again";
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (alive(stopped_child) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  const bool stayed = alive(stopped_child);
  if (stayed) {
    ::kill(stopped_child, SIGKILL);
  }
  EXPECT_FALSE(stayed) << "the killed shell's stopped child stayed behind";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
}

// In a child: leads a new session on the terminal `name`, in its foreground, with the terminal as
// its standard streams and set to stop whoever writes to it from the background (`stty tostop`).
bool lead_session_on(const std::string& name) {
  ::setsid();
  const int own = ::open(name.c_str(), O_RDWR);
  termios settings{};
  if (own < 0 || ::ioctl(own, TIOCSCTTY, 0) != 0 || ::tcgetattr(own, &settings) != 0) {
    return false;
  }
  settings.c_lflag |= TOSTOP;
  ::tcsetattr(own, TCSANOW, &settings);
  for (const int output : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    ::dup2(own, output);
  }
  if (own > STDERR_FILENO) {
    ::close(own);
  }
  return true;
}

// Run from a terminal that stops whoever writes to it from the background, the shell, in a
// process group of its own, must not be stopped by its first line of output: that would leave a
// frozen sidebar with the supervisor waiting on it.
TEST_F(SupervisorBeside, AShellWritingToTheSupervisorsTerminalGoesOn) {
  const auto wrote = folder / "wrote";
  stand_in() << "#!/bin/sh\necho a note >&2\n: >" << wrote << "\nexec sleep \"$1\"\n";
  std::string terminal_name;
  const int terminal = open_terminal(terminal_name);
  ASSERT_GE(terminal, 0);
  std::string program = supervisor.string();
  std::string argument = "600";
  char* argv[] = {program.data(), argument.data(), nullptr};

  // The supervisor leads a session on that terminal, in its foreground.
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (lead_session_on(terminal_name)) {
      ::execv(argv[0], argv);
    }
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!fs::exists(wrote) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(fs::exists(wrote)) << "the shell was stopped as it wrote to the terminal";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(ended_within(pid, 3s));
  ::close(terminal);
}

// Starts `program` (with the argument 600) as a login shell starts a job on the terminal `name`:
// the session's leader starts it in a group of its own, with the signals of job control as they
// come, in the terminal's foreground when `foreground`, and waits for it. Returns the leader and
// the job, -1 for none.
std::pair<pid_t, pid_t> start_job_on(const std::string& name, const fs::path& program,
                                     bool foreground) {
  int job_pid[2];
  if (::pipe2(job_pid, O_CLOEXEC) != 0) {
    return {-1, -1};
  }
  std::string path = program.string();
  std::string argument = "600";
  char* argv[] = {path.data(), argument.data(), nullptr};
  const pid_t leader = ::fork();
  if (leader == 0) {
    if (!lead_session_on(name)) {
      ::_exit(127);
    }
    const pid_t job = ::fork();
    if (job == 0) {
      ::setpgid(0, 0);
      for (const int signal : {SIGTTOU, SIGTSTP}) {
        ::signal(signal, SIG_DFL);
      }
      ::execv(argv[0], argv);
      ::_exit(127);
    }
    ::setpgid(job, job);
    if (foreground) {
      ::tcsetpgrp(STDIN_FILENO, job);
    }
    [[maybe_unused]] const auto written = ::write(job_pid[1], &job, sizeof job);
    ::waitpid(job, nullptr, 0);
    ::_exit(0);
  }
  ::close(job_pid[1]);
  pid_t job = -1;
  if (leader < 0 || ::read(job_pid[0], &job, sizeof job) != sizeof job) {
    job = -1;
  }
  ::close(job_pid[0]);
  return {leader, job};
}

// Started as a background job from such a terminal (`vornik-sidebar-supervisor &`), the
// supervisor must not be stopped by the note it writes there as the shell dies: stopped, it would
// start no shell again.
TEST_F(SupervisorBeside, AShellThatDiesIsStartedAgainByASupervisorInTheBackgroundOfATerminal) {
  std::string terminal_name;
  const int terminal = open_terminal(terminal_name);
  ASSERT_GE(terminal, 0);
  const auto [leader, pid] = start_job_on(terminal_name, supervisor, false);
  ASSERT_GT(leader, 0);
  ASSERT_GT(pid, 0);
  const pid_t first = shell_within(pid, started, 5s);
  EXPECT_NE(first, 0) << "the supervisor started no shell";
  if (first != 0) {
    ::kill(first, SIGKILL);
    EXPECT_NE(shell_within(pid, started, 5s, first), 0) << "the shell was not started again";
  }
  ::kill(pid, SIGTERM);
  ::kill(pid, SIGCONT);
  EXPECT_TRUE(ended_within(leader, 3s));
  ::close(terminal);
}

// Run in the foreground of a terminal, the supervisor takes no notice of the suspend key (Ctrl+Z):
// stopped, it would drain the shell's standard error no more, and the shell, which the key does
// not reach in its own group, would stop at its next write once the pipe is full.
TEST_F(SupervisorBeside, TheSuspendKeyOfItsTerminalHoldsUpNoWriteOfTheShell) {
  const auto go = folder / "go";
  const auto wrote = folder / "wrote";
  stand_in()
      << "#!/bin/sh\nwhile [ ! -e " << go << " ]; do sleep 0.01; done\ni=0\n"
      << "while [ $i -lt 5000 ]; do\n"
      << "  echo \"a line of the shell's standard error, number $i\" >&2\n  i=$((i + 1))\ndone\n"
      << ": >" << wrote << "\nexec sleep \"$1\"\n";
  std::string terminal_name;
  const int terminal = open_terminal(terminal_name);
  ASSERT_GE(terminal, 0);
  // The terminal shows what it is given.
  std::atomic<bool> shown{false};
  std::thread screen([&] {
    char buffer[4096];
    while (!shown) {
      pollfd ready{.fd = terminal, .events = POLLIN, .revents = 0};
      if (::poll(&ready, 1, 10) == 1 && ::read(terminal, buffer, sizeof buffer) <= 0) {
        std::this_thread::sleep_for(10ms);
      }
    }
  });
  const auto [leader, pid] = start_job_on(terminal_name, supervisor, true);
  EXPECT_GT(leader, 0);
  EXPECT_GT(pid, 0);
  if (leader > 0 && pid > 0) {
    EXPECT_NE(shell_within(pid, started, 5s), 0) << "the supervisor started no shell";
    // What the key sends: the terminal's foreground group, the supervisor's.
    ::kill(-pid, SIGTSTP);
    std::this_thread::sleep_for(200ms);
    std::ofstream(go).put('x');
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!fs::exists(wrote) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(fs::exists(wrote)) << "the shell's writes were held up";
    ::kill(pid, SIGTERM);
    ::kill(pid, SIGCONT);
    EXPECT_TRUE(ended_within(leader, 3s));
  }
  shown = true;
  screen.join();
  ::close(terminal);
}

// A plain kill of the shell, or an interrupt, is an end, not a crash: the supervisor ends with it,
// as it ends on the same signal, and starts no shell again.
TEST_F(SupervisorBeside, AShellEndedByAStopSignalIsNotStartedAgain) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const pid_t pid = start("600");
    ASSERT_GT(pid, 0);
    const pid_t shell = shell_within(pid, started, 5s);
    ASSERT_NE(shell, 0) << "the supervisor started no shell";

    ::kill(shell, signal);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 3s;
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    if (ended != pid) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      ADD_FAILURE() << "the supervisor started the shell again";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
  }
}

} // namespace
