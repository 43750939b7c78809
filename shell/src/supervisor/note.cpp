#include "supervisor/note.hpp"

#include <algorithm>
#include <cerrno>

#include <limits.h>
#include <poll.h>
#include <unistd.h>

namespace supervisor {
namespace {

constexpr int patience_ms = 1000;

} // namespace

bool note(std::string_view text) {
  while (!text.empty()) {
    pollfd output{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
    if (::poll(&output, 1, patience_ms) != 1 || (output.revents & POLLOUT) == 0) {
      return false;
    }
    // Ready for a write of this size: a pipe takes it at once, a terminal nearly always.
    const auto written =
        ::write(STDERR_FILENO, text.data(), std::min<std::size_t>(text.size(), PIPE_BUF));
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

} // namespace supervisor
