#include "framework/gtk/shared_memory.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace framework::gtk {
namespace {

std::atomic<std::uint64_t> next_identity = 1;

std::unexpected<std::string> failed(std::string_view what) {
  return std::unexpected(std::string(what) + ": " + std::strerror(errno));
}

// Writes through other descriptors and new mappings are sealed where the kernel knows that seal
// (Linux 5.1 on); the size seals it knows everywhere.
bool seal(int fd) {
  constexpr int size_seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;
  return fcntl(fd, F_ADD_SEALS, size_seals | F_SEAL_FUTURE_WRITE) == 0 ||
         (errno == EINVAL && fcntl(fd, F_ADD_SEALS, size_seals) == 0);
}

struct Made {
  char* data;
  int reader_fd;
};

// Sizes, maps and seals the memory behind `fd`, then opens it once more, read-only, for the
// other process.
std::expected<Made, std::string> make(int fd, std::size_t size) {
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    return failed("ftruncate");
  }
  // Populated at once: one call instead of a fault per page.
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    return failed("mmap");
  }
  if (!seal(fd)) {
    const auto error = failed("seal");
    munmap(data, size);
    return error;
  }
  const int reader_fd = open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC);
  if (reader_fd < 0) {
    const auto error = failed("read-only reopen");
    munmap(data, size);
    return error;
  }
  return Made{static_cast<char*>(data), reader_fd};
}

} // namespace

SharedMemory::~SharedMemory() {
  release();
}

std::expected<void, std::string> SharedMemory::reserve(std::size_t size) {
  if (size <= size_) {
    return {};
  }
  const int fd = memfd_create("page-batch", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    return failed("memfd_create");
  }
  const auto made = make(fd, size);
  close(fd);
  if (!made) {
    return std::unexpected(made.error());
  }
  release();
  reader_fd_ = made->reader_fd;
  data_ = made->data;
  size_ = size;
  identity_ = next_identity.fetch_add(1);
  return {};
}

void SharedMemory::release() {
  if (data_ != nullptr) {
    munmap(data_, size_);
  }
  if (reader_fd_ >= 0) {
    close(reader_fd_);
  }
  reader_fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

} // namespace framework::gtk
