#include "main/stop_signals.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace startup {
namespace {

// The handler only writes the signal's number here; a thread of its own asks for the exit.
int signal_pipe_input = -1;

// A loop that does not end within this time (a stalled main thread) does not keep the shell.
constexpr auto time_to_end = std::chrono::seconds(5);

void on_stop_signal(int signal) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(signal);
  [[maybe_unused]] const auto written = ::write(signal_pipe_input, &number, 1);
  errno = saved;
}

} // namespace

void end_on_stop_signals(const framework::App& app) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) {
    return;
  }
  signal_pipe_input = ends[1];
  std::thread([app, output = ends[0]] {
    unsigned char number = 0;
    ssize_t got = 0;
    while ((got = ::read(output, &number, 1)) < 0 && errno == EINTR) {
    }
    if (got == 1) {
      app.exit(128 + number);
      std::this_thread::sleep_for(time_to_end);
      std::_Exit(128 + number);
    }
  }).detach();

  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal : {SIGTERM, SIGINT}) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
      ::sigaction(signal, &action, nullptr);
    }
  }
}

} // namespace startup
