#include "supervisor/error_relay.hpp"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include "supervisor/note.hpp"

namespace supervisor {
namespace {

using namespace std::chrono_literals;

// A line longer than this goes on in pieces of it.
constexpr std::size_t longest_line = 4096;
// What may wait for the supervisor's standard error; what comes beyond it is dropped.
constexpr std::size_t most_waiting_bytes = 256 * 1024;
// How long the last lines may take to go out as the supervisor ends.
constexpr auto last_lines_patience = 2s;

} // namespace

struct ErrorRelay::Shared {
  ~Shared() {
    for (const int end : {drained_end, shell_end, wake_drain, woken_end}) {
      if (end >= 0) {
        ::close(end);
      }
    }
  }

  // The pipe that the shell's group writes to, and the one that tells the drain to stop.
  int drained_end = -1;
  int shell_end = -1;
  int woken_end = -1;
  int wake_drain = -1;

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> lines;
  std::size_t waiting_bytes = 0;
  // The supervisor's own notes, queued by the drain behind what the shell wrote before them.
  std::vector<std::string> notes;
  bool stop_asked = false;
  // The drain has stopped: no more lines come.
  bool drained = false;
  // Every line has been passed on or dropped.
  bool passed = false;

  void queue(std::string line) {
    {
      std::lock_guard lock(mutex);
      if (waiting_bytes + line.size() > most_waiting_bytes) {
        return;
      }
      waiting_bytes += line.size();
      lines.push_back(std::move(line));
    }
    changed.notify_all();
  }

  // Moves the whole lines of `partial`, and a piece of a line too long to wait for its end, into
  // the queue.
  void queue_lines_of(std::string& partial) {
    std::size_t start = 0;
    for (;;) {
      const auto end = partial.find('\n', start);
      if (end == std::string::npos && partial.size() - start < longest_line) {
        break;
      }
      const auto length = end == std::string::npos ? longest_line : end + 1 - start;
      queue(partial.substr(start, length));
      start += length;
    }
    partial.erase(0, start);
  }

  // A note or a stop comes once the shell has ended: its unfinished line is its last.
  void end_unfinished_line(std::string& partial) {
    if (!partial.empty()) {
      queue(std::move(partial) + "\n");
      partial.clear();
    }
  }

  // Wakes the drain to take the notes or to stop.
  void wake() const { [[maybe_unused]] const auto written = ::write(wake_drain, "", 1); }

  void ask_to_stop() {
    {
      std::lock_guard lock(mutex);
      stop_asked = true;
    }
    wake();
  }

  // Reads whatever the shell's group writes as it comes, and the supervisor's notes behind what
  // was written before them; until told to stop, then what was written before that.
  void drain() {
    std::string partial;
    for (bool stopping = false; !stopping;) {
      pollfd ready[] = {{drained_end, POLLIN, 0}, {woken_end, POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      char buffer[16 * 1024];
      if (ready[1].revents != 0) {
        [[maybe_unused]] const auto woken = ::read(woken_end, buffer, sizeof buffer);
      }
      for (ssize_t got = 0; (got = ::read(drained_end, buffer, sizeof buffer)) > 0;) {
        partial.append(buffer, static_cast<std::size_t>(got));
        queue_lines_of(partial);
      }
      std::vector<std::string> taken;
      {
        std::lock_guard lock(mutex);
        taken.swap(notes);
        stopping = stop_asked;
      }
      if (!taken.empty()) {
        end_unfinished_line(partial);
      }
      for (auto& note : taken) {
        queue(std::move(note));
      }
    }
    end_unfinished_line(partial);
    {
      std::lock_guard lock(mutex);
      drained = true;
    }
    changed.notify_all();
  }

  // Writes each line with a note's patience, holding no lock while it writes. Once the drain has
  // stopped, a line not taken drops the rest: the supervisor ends, and waits for no one.
  void pass_on() {
    for (;;) {
      std::string line;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !lines.empty() || drained; });
        if (lines.empty()) {
          break;
        }
        line = std::move(lines.front());
        lines.pop_front();
        waiting_bytes -= line.size();
      }
      if (!supervisor::note(line)) {
        std::lock_guard lock(mutex);
        if (drained) {
          lines.clear();
          waiting_bytes = 0;
          break;
        }
      }
    }
    {
      std::lock_guard lock(mutex);
      passed = true;
    }
    changed.notify_all();
  }
};

ErrorRelay::ErrorRelay() {
  auto shared = std::make_shared<Shared>();
  int shell_pipe[2];
  int wake_pipe[2];
  if (::pipe2(shell_pipe, O_CLOEXEC) != 0) {
    return;
  }
  shared->drained_end = shell_pipe[0];
  shared->shell_end = shell_pipe[1];
  // Not blocking: a full pipe already holds a wake.
  if (::pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
      ::fcntl(shared->drained_end, F_SETFL, O_NONBLOCK) != 0) {
    return;
  }
  shared->woken_end = wake_pipe[0];
  shared->wake_drain = wake_pipe[1];
  // The stop signals are the main thread's: its waits end on them.
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    drain_ = std::thread([shared] { shared->drain(); });
    pass_on_ = std::thread([shared] { shared->pass_on(); });
    shared_ = std::move(shared);
  } catch (const std::system_error&) {
    // Without both, the shell writes to the supervisor's standard error itself.
    if (drain_.joinable()) {
      shared->ask_to_stop();
      drain_.join();
    }
  }
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ErrorRelay::~ErrorRelay() {
  if (!shared_) {
    return;
  }
  shared_->ask_to_stop();
  bool passed = false;
  {
    std::unique_lock lock(shared_->mutex);
    passed =
        shared_->changed.wait_for(lock, last_lines_patience, [this] { return shared_->passed; });
  }
  // One that its output holds in a write cannot hold up the supervisor's end.
  if (passed) {
    drain_.join();
    pass_on_.join();
  } else {
    drain_.detach();
    pass_on_.detach();
  }
}

int ErrorRelay::shell_error_output() const {
  return shared_ ? shared_->shell_end : -1;
}

void ErrorRelay::note(std::string line) {
  if (shared_) {
    {
      std::lock_guard lock(shared_->mutex);
      shared_->notes.push_back(std::move(line));
    }
    shared_->wake();
  } else {
    supervisor::note(line);
  }
}

} // namespace supervisor
