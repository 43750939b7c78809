#include "supervisor/note.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace supervisor {
namespace {

constexpr int patience_ms = 1000;

// The most to write at once: what a pipe ready for writing takes at once, and a terminal nearly
// always; a regular file takes any amount without waiting for a reader.
std::size_t largest_piece() {
  struct stat output {};
  return ::fstat(STDERR_FILENO, &output) == 0 && S_ISREG(output.st_mode) ? SIZE_MAX : PIPE_BUF;
}

// The start of `text` to write next: at most `largest`, and ending at a line end when one lies
// within that, so that a piece not taken leaves out whole lines.
std::string_view next_piece(std::string_view text, std::size_t largest) {
  if (text.size() <= largest) {
    return text;
  }
  const auto piece = text.substr(0, largest);
  const auto end = piece.rfind('\n');
  return end == std::string_view::npos ? piece : piece.substr(0, end + 1);
}

} // namespace

std::size_t write_with_patience(std::string_view text) {
  const auto largest = largest_piece();
  std::size_t written = 0;
  while (written < text.size()) {
    pollfd output{.fd = STDERR_FILENO, .events = POLLOUT, .revents = 0};
    if (::poll(&output, 1, patience_ms) != 1 || (output.revents & POLLOUT) == 0) {
      break;
    }
    const auto piece = next_piece(text.substr(written), largest);
    const auto taken = ::write(STDERR_FILENO, piece.data(), piece.size());
    if (taken < 0 && errno == EINTR) {
      continue;
    }
    if (taken <= 0) {
      break;
    }
    written += static_cast<std::size_t>(taken);
  }
  return written;
}

bool note(std::string_view text) {
  return write_with_patience(text) == text.size();
}

} // namespace supervisor
