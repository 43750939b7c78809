#include "supervisor/error_relay.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <deque>
#include <iterator>
#include <mutex>
#include <string_view>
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
// What the shell's group wrote that may wait for the supervisor's standard error.
constexpr std::size_t most_waiting_output = 256 * 1024;
// How long the drain waits for room there for what it read before it drops that: as long as the
// output takes something within it, the group's lines wait for the output as they would written
// to it directly; once the output has taken nothing within it, nothing waits until it takes again.
constexpr auto room_patience = 200ms;
// What goes out in one write, at most, when the output takes it: many lines.
constexpr std::size_t largest_write = 64 * 1024;
// Room for the supervisor's own notes, apart, so that what the group writes never takes it.
constexpr std::size_t most_waiting_notes = 16 * 1024;
// How long a note waits for the end of a line that is being written, so as not to cut it; a line
// still unfinished then is one whose writer died with the shell, and is ended.
constexpr auto unfinished_line_patience = 100ms;
// How long the last lines may take to go out as the supervisor ends.
constexpr auto last_lines_patience = 2s;
// A note not taken is tried again at most this often: an output that refuses at once (a file at
// its size limit, a pipe with no reader) would otherwise be tried again without a pause.
constexpr auto note_retry_interval = 1s;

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

  // What waits for the supervisor's standard error, in order: runs of whole lines that the group
  // wrote, and the supervisor's notes.
  struct Waiting {
    std::string text;
    bool note = false;
    // The rest of a note partly written: it goes on the line its start opened.
    bool rest = false;
  };

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Waiting> waiting;
  std::size_t waiting_output = 0;
  std::size_t waiting_notes = 0;
  // The output took nothing while the drain waited for room: the drain drops what finds no room
  // at once, until the output takes something again.
  bool output_stuck = false;
  // The supervisor's own notes, placed by the drain behind what the shell wrote before them.
  std::vector<std::string> notes;
  bool stop_asked = false;
  // The drain has stopped: no more lines come.
  bool drained = false;
  // Everything has been passed on or dropped.
  bool passed = false;

  // Queues the whole lines of `lines` that its room takes, waiting for room while the output
  // takes what waits; drops the rest.
  void queue_output(std::string_view lines) {
    {
      std::unique_lock lock(mutex);
      const auto fits = [&] { return waiting_output + lines.size() <= most_waiting_output; };
      if (!fits() && !output_stuck && !changed.wait_for(lock, room_patience, fits)) {
        output_stuck = true;
      }
      const auto room = most_waiting_output - waiting_output;
      if (lines.size() > room) {
        const auto end = lines.substr(0, room).rfind('\n');
        lines = end == std::string_view::npos ? std::string_view() : lines.substr(0, end + 1);
      }
      if (lines.empty()) {
        return;
      }
      waiting_output += lines.size();
      if (!waiting.empty() && !waiting.back().note &&
          waiting.back().text.size() + lines.size() <= largest_write) {
        waiting.back().text.append(lines);
      } else {
        waiting.push_back({std::string(lines), false});
      }
    }
    changed.notify_all();
  }

  void queue_notes(std::vector<std::string>& taken) {
    {
      std::lock_guard lock(mutex);
      for (auto& note : taken) {
        if (waiting_notes + note.size() <= most_waiting_notes) {
          waiting_notes += note.size();
          waiting.push_back({std::move(note), true});
        }
      }
    }
    taken.clear();
    changed.notify_all();
  }

  // Moves the whole lines of `partial`, and pieces of a line too long to wait for its end, into
  // the queue.
  void queue_lines_of(std::string& partial) {
    const auto end = partial.rfind('\n');
    std::size_t whole = end == std::string::npos ? 0 : end + 1;
    while (partial.size() - whole >= longest_line) {
      whole += longest_line;
    }
    if (whole > 0) {
      queue_output(std::string_view(partial).substr(0, whole));
      partial.erase(0, whole);
    }
  }

  // Its writer died with the shell: the unfinished line is its last.
  void end_unfinished_line(std::string& partial) {
    if (!partial.empty()) {
      partial += '\n';
      queue_output(partial);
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

  // Takes what was read into the queue; a line that it ends lets the notes held for that in
  // behind it.
  void take_in(std::string_view read, std::string& partial, std::vector<std::string>& held) {
    if (const auto end = read.find('\n'); !held.empty() && end != std::string_view::npos) {
      partial.append(read.substr(0, end + 1));
      queue_output(partial);
      partial.clear();
      queue_notes(held);
      read.remove_prefix(end + 1);
    }
    partial.append(read);
    queue_lines_of(partial);
  }

  // Reads whatever the shell's group writes as it comes, and places the supervisor's notes behind
  // what was written before them, at a line's end; until told to stop, then what the pipe held
  // then. A read at a time, so that a writer that keeps the pipe full holds up neither.
  void drain() {
    std::string partial;
    // Notes that wait for the end of the line being written, since `held_since`.
    std::vector<std::string> held;
    auto held_since = std::chrono::steady_clock::now();
    char buffer[64 * 1024];
    for (bool stopping = false; !stopping;) {
      int timeout = -1;
      if (!held.empty()) {
        timeout = static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::ceil<std::chrono::milliseconds>(held_since + unfinished_line_patience -
                                                            std::chrono::steady_clock::now())
                   .count()));
      }
      pollfd ready[] = {{drained_end, POLLIN, 0}, {woken_end, POLLIN, 0}};
      if (::poll(ready, 2, timeout) < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      if (ready[1].revents != 0) {
        [[maybe_unused]] const auto woken = ::read(woken_end, buffer, sizeof buffer);
      }
      if (const auto got = ::read(drained_end, buffer, sizeof buffer); got > 0) {
        take_in(std::string_view(buffer, static_cast<std::size_t>(got)), partial, held);
      }
      std::vector<std::string> new_notes;
      {
        std::lock_guard lock(mutex);
        new_notes.swap(notes);
        stopping = stop_asked;
      }
      // A note comes once the shell's group has ended, and the end of the relay once all is said:
      // what was written before either may still wait in the pipe, and goes before them.
      if (!new_notes.empty() || stopping) {
        const auto held_by_pipe = std::max(::fcntl(drained_end, F_GETPIPE_SZ), 0);
        ssize_t got = 0;
        for (auto left = static_cast<std::size_t>(held_by_pipe);
             left > 0 && (got = ::read(drained_end, buffer, std::min(left, sizeof buffer))) > 0;
             left -= static_cast<std::size_t>(got)) {
          take_in(std::string_view(buffer, static_cast<std::size_t>(got)), partial, held);
        }
      }
      if (held.empty() && !new_notes.empty()) {
        held_since = std::chrono::steady_clock::now();
      }
      std::move(new_notes.begin(), new_notes.end(), std::back_inserter(held));
      if (!held.empty() &&
          (partial.empty() || stopping ||
           std::chrono::steady_clock::now() >= held_since + unfinished_line_patience)) {
        end_unfinished_line(partial);
        queue_notes(held);
      }
    }
    end_unfinished_line(partial);
    queue_notes(held);
    {
      std::lock_guard lock(mutex);
      drained = true;
    }
    changed.notify_all();
  }

  // Writes what waits, many lines at a time, each piece with a note's patience, holding no lock
  // while it writes. What the output does not take of the group's lines is dropped; a note is
  // tried again until the output takes it. Once the drain has stopped, anything not taken drops
  // the rest: the supervisor ends, and waits for no one.
  void pass_on() {
    // The output's last line is unfinished; and the rest of it was dropped. What comes next goes
    // on that line only when it is the rest.
    bool line_open = false;
    bool rest_dropped = false;
    for (;;) {
      Waiting next;
      {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return !waiting.empty() || drained; });
        if (waiting.empty()) {
          break;
        }
        next = std::move(waiting.front());
        waiting.pop_front();
        (next.note ? waiting_notes : waiting_output) -= next.text.size();
      }
      changed.notify_all();
      const std::size_t new_line = line_open && !next.rest && (next.note || rest_dropped) ? 1 : 0;
      const auto text = std::string(new_line, '\n') + next.text;
      const auto tried_at = std::chrono::steady_clock::now();
      const auto written = write_with_patience(text);
      if (written > 0) {
        line_open = text[written - 1] != '\n';
      }
      rest_dropped = written < text.size();
      std::unique_lock lock(mutex);
      if (written > 0) {
        output_stuck = false;
      }
      if (written < text.size() && drained) {
        waiting.clear();
        waiting_output = 0;
        waiting_notes = 0;
        break;
      }
      // A note not taken waits at the head for its output to take again, however long that is;
      // the group's lines behind it wait in their own room, or drop.
      if (written < text.size() && next.note) {
        if (written > new_line) {
          next.text = text.substr(written);
          next.rest = true;
        }
        waiting_notes += next.text.size();
        waiting.push_front(std::move(next));
        changed.wait_until(lock, tried_at + note_retry_interval, [this] { return drained; });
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
