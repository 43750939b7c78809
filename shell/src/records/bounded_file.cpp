/*
 * Reads a whole regular file up to a byte limit using POSIX calls. Descriptor closes the opened fd
 * on every return path. The file is opened without blocking, checked with fstat on that same
 * descriptor, then read in 64 KiB pieces until end of file.
 */
#include "records/bounded_file.hpp"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace records {

namespace {

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  int get() const { return fd_; }

private:
  int fd_;
};

} // namespace

std::expected<std::string, FileReadFailure> read_regular_file(const std::filesystem::path& path,
                                                              std::size_t limit) {
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) {
    // A missing file, or a path component that is not a folder, is not_found; permission and other
    // open errors are unreadable.
    return std::unexpected(errno == ENOENT || errno == ENOTDIR ? FileReadFailure::not_found
                                                               : FileReadFailure::unreadable);
  }
  struct stat status {};
  // Testing the open descriptor rather than the path means the check applies to exactly the file
  // that is read.
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return std::unexpected(FileReadFailure::unreadable);
  }
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    const auto count = ::read(file.get(), buffer, sizeof buffer);
    // A read interrupted by a signal is retried.
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count < 0) {
      return std::unexpected(FileReadFailure::unreadable);
    }
    if (count == 0) {
      return bytes;
    }
    // bytes never exceeds limit, so the subtraction cannot wrap. A file of exactly limit bytes
    // succeeds, because the final zero-byte read adds nothing; going past the limit is reported as
    // unreadable.
    if (static_cast<std::size_t>(count) > limit - bytes.size()) {
      return std::unexpected(FileReadFailure::unreadable);
    }
    bytes.append(buffer, static_cast<std::size_t>(count));
  }
}

} // namespace records
