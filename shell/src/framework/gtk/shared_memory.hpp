// An anonymous shared memory file, mapped for writing, that can be handed to another process as
// a file descriptor. Its pages stay allocated between uses: first touches of fresh pages are what
// make moving bytes between processes slow.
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
  std::span<char> bytes() const { return {data_, size_}; }
  int fd() const { return fd_; }
  // Unique within the process for every memory made; 0 before the first.
  std::uint64_t identity() const { return identity_; }

private:
  void release();

  int fd_ = -1;
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::uint64_t identity_ = 0;
};

} // namespace framework::gtk
