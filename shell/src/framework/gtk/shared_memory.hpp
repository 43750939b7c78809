// An anonymous shared memory file, mapped for writing here and handed to another process as a
// read-only descriptor. It is sealed once it has its size: no one can shrink it (which would fault
// our next write into it) or grow it, and, where the kernel knows the seal, no one else can write
// into it either, whatever descriptor of it they get hold of. Its pages stay allocated between
// uses: first touches of fresh pages are what make moving bytes between processes slow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace framework::gtk {

class SharedMemory {
public:
  SharedMemory() = default;
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;
  ~SharedMemory();

  // Replaces the memory with a new one of `size` bytes when it is smaller; a new memory gets a
  // new identity.
  std::expected<void, std::string> reserve(std::size_t size);
  // Lets the memory go; the next `reserve` makes a new one.
  void release();
  std::span<char> bytes() const { return {data_, size_}; }
  // Read-only; for the other process.
  int reader_fd() const { return reader_fd_; }
  // Unique within the process for every memory made; 0 before the first.
  std::uint64_t identity() const { return identity_; }

private:
  int reader_fd_ = -1;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t identity_ = 0;
};

} // namespace framework::gtk
