#include "supervisor/supervise.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "supervisor/error_relay.hpp"
#include "supervisor/restart_delay.hpp"
#include "supervisor/restart_mark.hpp"
#include "supervisor/watchdog_end.hpp"
#include "win/named_mutex.hpp"

namespace supervisor {
namespace {

// The shell's single-instance lock: held by another shell, it ends a shell as it starts.
constexpr const char* single_instance_lock = "Local\\VornikWinSidebar";

// After a shell that ended with 1, as one that the single-instance lock turned away does: says so
// when another holds the lock, and why not when the lock cannot be tested.
void say_whether_another_shell_runs(ErrorRelay& errors) {
  const auto held = win::named_mutex_held(single_instance_lock);
  if (!held) {
    errors.note("cannot test the single-instance lock " +
                win::named_mutex_path(single_instance_lock).string() + ": " +
                held.error().message() + "\n");
  } else if (*held) {
    errors.note("another sidebar shell is running\n");
  }
}

// Passed on to the shell, then continued: a stopped shell takes it only once it runs again.
void pass_on(pid_t shell, int signal) {
  ::kill(shell, signal);
  ::kill(shell, SIGCONT);
}

constexpr int stop_signals[] = {SIGTERM, SIGINT, SIGHUP};

// How the shell ends when it is told to stop rather than when it crashes.
bool ended_on_request(int status) {
  return WIFSIGNALED(status) && (WTERMSIG(status) == SIGTERM || WTERMSIG(status) == SIGINT);
}

// What a write of its notes may raise: standard error a pipe with no reader any more (a closed
// terminal, a logger gone), a log file at its size limit, a terminal that stops writers in the
// background. Ignored, the write fails or goes through instead of ending or stopping the
// supervisor, which would leave no one to start the shell again. And its terminal's suspend key
// (Ctrl+Z), which does not reach the shell in its own group: stopped, the supervisor would drain
// the shell's standard error no more, and the shell would stop at its next write once that is full.
constexpr int ignored_signals[] = {SIGPIPE, SIGXFSZ, SIGTTOU, SIGTSTP};

// Their dispositions that the supervisor was started with, for the shell.
struct sigaction actions_at_start[std::size(ignored_signals)]{};

void ignore_what_would_end_or_stop_it() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (std::size_t i = 0; i < std::size(ignored_signals); ++i) {
    ::sigaction(ignored_signals[i], &ignore, &actions_at_start[i]);
  }
}

// A standard stream closed when it starts would be the next file the shell opens (its X
// connection, say), and what the shell writes to it would go there: each goes to /dev/null.
void open_closed_standard_streams() {
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(stream, F_GETFD) < 0 && errno == EBADF) {
      // The lowest free descriptor: this one, as those below it are open.
      ::open("/dev/null", stream == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    }
  }
}

// The signal mask that the supervisor was started with, for the shell.
sigset_t mask_at_start;

// The stop signals it now takes, and the shell's end (SIGCHLD): blocked from here on, in every
// thread, and taken only by waiting for them. A handler could run where it cannot act (under the
// thread sanitizer, at the program's next library call, which may be the wait that it should
// end). Not a stop signal ignored from the start (`nohup`'s hangup), which the shell inherits as
// it would if started alone.
sigset_t hold_stop_signals() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal : stop_signals) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      sigaddset(&held, signal);
    }
  }
  sigset_t blocked = held;
  sigaddset(&blocked, SIGCHLD);
  ::sigprocmask(SIG_BLOCK, &blocked, &mask_at_start);
  return held;
}

// Starts the shell, in a process group of its own that holds whatever it starts. A stop signal
// that comes meanwhile waits for the supervisor's wait for the shell, which passes it on.
// `error_output`: the group's standard error, -1 for the supervisor's own.
pid_t start_shell(char** argv, int error_output) {
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child == 0) {
    for (std::size_t i = 0; i < std::size(ignored_signals); ++i) {
      ::sigaction(ignored_signals[i], &actions_at_start[i], nullptr);
    }
    if (error_output >= 0) {
      ::dup2(error_output, STDERR_FILENO);
    }
    ::setpgid(0, 0);
    // Out of the terminal's foreground group, a write to a terminal set to stop background
    // writers would stop the shell and all it starts.
    ::signal(SIGTTOU, SIG_IGN);
    ::sigprocmask(SIG_SETMASK, &mask_at_start, nullptr);
    // Not left running without its supervisor, which would otherwise hold no one to restart.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) {
      ::_exit(127);
    }
    ::execv(argv[0], argv);
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    ::_exit(127);
  }
  if (child > 0) {
    // Set on both sides, so that the group stands whichever runs first.
    ::setpgid(child, child);
  }
  return child;
}

// Waits for the shell to end and returns its status (-1 when it cannot), passing on each stop
// signal that comes meanwhile; `stop_signal` is set to the last. Its end is checked before each
// wait, and a SIGCHLD after the check ends the wait, so neither it nor a signal is missed. Other
// children that end meanwhile, inherited from a process that the supervisor was run in place of,
// are collected rather than left zombies.
int wait_for(pid_t shell, const sigset_t& stops_held, int& stop_signal) {
  sigset_t awaited = stops_held;
  sigaddset(&awaited, SIGCHLD);
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(-1, &status, WNOHANG);
    if (ended == shell) {
      return status;
    }
    if (ended > 0 || (ended < 0 && errno == EINTR)) {
      continue;
    }
    if (ended < 0) {
      return -1;
    }
    const int signal = ::sigwaitinfo(&awaited, nullptr);
    if (signal > 0 && signal != SIGCHLD) {
      stop_signal = signal;
      pass_on(shell, signal);
    }
  }
}

// Sleeps for `delay`, or less when a stop signal comes; returns that signal, 0 for none.
int pause_for(std::chrono::milliseconds delay, const sigset_t& stops_held) {
  const auto until = std::chrono::steady_clock::now() + delay;
  for (auto left = delay; left.count() > 0; left = std::chrono::ceil<std::chrono::milliseconds>(
                                                until - std::chrono::steady_clock::now())) {
    const timespec wait{static_cast<time_t>(left.count() / 1000),
                        static_cast<long>(left.count() % 1000) * 1'000'000};
    const int signal = ::sigtimedwait(&stops_held, nullptr, &wait);
    if (signal > 0) {
      return signal;
    }
  }
  return 0;
}

} // namespace

int supervise(char** argv) {
  open_closed_standard_streams();
  ignore_what_would_end_or_stop_it();
  // Ignored (by a launcher that ignores it), the kernel would collect the shell itself and tell
  // the supervisor nothing, and the shell would inherit it.
  ::signal(SIGCHLD, SIG_DFL);
  const sigset_t stops_held = hold_stop_signals();
  ::unsetenv(restarted_variable);
  ErrorRelay errors;
  std::chrono::milliseconds delay{0};
  int stop_signal = 0;
  while (stop_signal == 0) {
    const auto record_before = read_stall_record();
    const auto started = std::chrono::steady_clock::now();
    const pid_t shell = start_shell(argv, errors.shell_error_output());
    if (shell < 0) {
      errors.note(std::string("fork: ") + std::strerror(errno) + "\n");
      return 101;
    }
    const int status = wait_for(shell, stops_held, stop_signal);
    // What the shell left of its group (web processes, stopped ones too) goes with it.
    ::kill(-shell, SIGKILL);
    if (status < 0) {
      return 101;
    }
    // The watchdog ends the shell with 0 once its record is written; a stop signal that ends the
    // shell while the watchdog holds before that exit is still an end.
    const bool by_its_watchdog = WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                                 ended_by_its_watchdog(shell, record_before);
    if (WIFEXITED(status) && !by_its_watchdog) {
      if (WEXITSTATUS(status) == 1) {
        say_whether_another_shell_runs(errors);
      }
      return WEXITSTATUS(status);
    }
    if (ended_on_request(status)) {
      return 128 + WTERMSIG(status);
    }
    if (stop_signal != 0) {
      break;
    }
    const auto lived = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - started);
    delay = restart_delay(delay, lived);
    char text[160];
    if (WIFSIGNALED(status)) {
      std::snprintf(text, sizeof text,
                    "the shell ended by signal %d after %lld ms; starting it again in %lld ms\n",
                    WTERMSIG(status), static_cast<long long>(lived.count()),
                    static_cast<long long>(delay.count()));
    } else {
      std::snprintf(text, sizeof text,
                    "the shell's stall watchdog ended it after %lld ms; starting it again in %lld "
                    "ms\n",
                    static_cast<long long>(lived.count()), static_cast<long long>(delay.count()));
    }
    errors.note(text);
    stop_signal = pause_for(delay, stops_held);
    ::setenv(restarted_variable, "1", 1);
  }
  return 128 + stop_signal;
}

} // namespace supervisor
