#include "win/named_mutex.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win {

std::filesystem::path named_mutex_path(std::string_view name) {
  std::string file(name);
  for (auto& c : file) {
    if (c == '\\' || c == '/') {
      c = '.';
    }
  }
  file += ".lock";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::filesystem::path folder = runtime && *runtime ? std::filesystem::path(runtime)
                                                     : std::filesystem::path("/tmp") /
                                                           ("vornik-" + std::to_string(::getuid()));
  return folder / file;
}

namespace {

// The lock folder, opened without following a link, when it is ours; in a shared "/tmp" another
// user could have made it first, to hold our lock or to lead it elsewhere. -1, with errno set,
// when it is not.
int open_own_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid())) {
    ::close(fd);
    errno = EPERM;
    return -1;
  }
  return fd;
}

// The lock folder, made when missing, and ours alone: a looser folder of ours is tightened.
int open_private_folder(const std::filesystem::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  const int fd = open_own_folder(folder);
  struct stat status {};
  if (fd >= 0 &&
      (::fstat(fd, &status) != 0 || ((status.st_mode & 0077) != 0 && ::fchmod(fd, 0700) != 0))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

} // namespace

std::optional<NamedMutex> NamedMutex::create(std::string_view name) {
  const auto path = named_mutex_path(name);
  const int folder = open_private_folder(path.parent_path());
  if (folder < 0) {
    return std::nullopt;
  }
  const int fd =
      ::openat(folder, path.filename().c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  ::close(folder);
  if (fd < 0) {
    return std::nullopt;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return NamedMutex(fd);
}

std::expected<bool, std::error_code> named_mutex_held(std::string_view name) {
  const auto path = named_mutex_path(name);
  const int folder = open_own_folder(path.parent_path());
  const int fd = folder < 0
                     ? -1
                     : ::openat(folder, path.filename().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  const int open_error = errno;
  if (folder >= 0) {
    ::close(folder);
  }
  if (fd < 0) {
    if (open_error == ENOENT) {
      return false;
    }
    return std::unexpected(std::error_code(open_error, std::generic_category()));
  }
  // A folder in its place opens for reading and takes a lock, but no holder can open it to hold.
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
    ::close(fd);
    return std::unexpected(std::error_code(EISDIR, std::generic_category()));
  }
  // A lock file left behind by a holder that has ended is free.
  const int locked = ::flock(fd, LOCK_SH | LOCK_NB);
  const int error = errno;
  ::close(fd);
  if (locked == 0 || error == EWOULDBLOCK) {
    return locked != 0;
  }
  return std::unexpected(std::error_code(error, std::generic_category()));
}

bool named_mutex_exists(std::string_view name) {
  const auto held = named_mutex_held(name);
  return !held || *held;
}

NamedMutex::NamedMutex(NamedMutex&& other) noexcept : handle_(std::exchange(other.handle_, -1)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
  if (this != &other) {
    if (handle_ >= 0) {
      ::close(static_cast<int>(handle_));
    }
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

NamedMutex::~NamedMutex() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
  }
}

} // namespace win
