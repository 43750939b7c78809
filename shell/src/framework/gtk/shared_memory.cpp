#include "framework/gtk/shared_memory.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace framework::gtk {
namespace {

std::atomic<std::uint64_t> next_identity = 1;

std::unexpected<std::string> failed(std::string_view what) {
  return std::unexpected(std::string(what) + ": " + std::strerror(errno));
}

} // namespace

SharedMemory::~SharedMemory() {
  release();
}

std::expected<void, std::string> SharedMemory::reserve(std::size_t size) {
  if (size <= size_) {
    return {};
  }
  const int fd = memfd_create("page-batch", MFD_CLOEXEC);
  if (fd < 0) {
    return failed("memfd_create");
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
    close(fd);
    return failed("ftruncate");
  }
  // Populated at once: one call instead of a fault per page.
  void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (data == MAP_FAILED) {
    close(fd);
    return failed("mmap");
  }
  release();
  fd_ = fd;
  data_ = static_cast<char*>(data);
  size_ = size;
  identity_ = next_identity.fetch_add(1);
  return {};
}

void SharedMemory::release() {
  if (data_ != nullptr) {
    munmap(data_, size_);
  }
  if (fd_ >= 0) {
    close(fd_);
  }
  fd_ = -1;
  data_ = nullptr;
  size_ = 0;
}

} // namespace framework::gtk
