// The standard error of the shell's process group: a pipe that the supervisor drains all the time
// and passes on to its own standard error, many whole lines at a write, each write with the
// patience of its own notes. What its standard error does not take in time is dropped, so that no
// write of the shell or of its web processes waits on a terminal whose output is suspended or on
// a logger that stalls; while it takes, they wait for it as they would writing to it directly.
#pragma once

#include <memory>
#include <string>
#include <thread>

namespace supervisor {

class ErrorRelay {
public:
  // Starts draining. Without a pipe (none could be made) the shell writes to the supervisor's own
  // standard error, as a shell started alone does.
  ErrorRelay();
  // Passes on what was written before, as long as its output takes it, and stops.
  ~ErrorRelay();
  ErrorRelay(const ErrorRelay&) = delete;
  ErrorRelay& operator=(const ErrorRelay&) = delete;

  // What to give the shell as its standard error; -1 for the supervisor's own.
  int shell_error_output() const;
  // One of the supervisor's own notes, a line, passed on behind what the shell wrote before it,
  // at the end of a line, with room of its own that what the group writes cannot take.
  void note(std::string line);

private:
  // Shared with the threads that drain and pass on; one that its output holds in a write outlives
  // the relay.
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::thread drain_;
  std::thread pass_on_;
};

} // namespace supervisor
