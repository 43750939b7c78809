/*
 * Maps each slot's shared memory into this process and copies a batch's runs out of it.
 * slot_memory keeps one mapping per slot and maps again only when the batch's identity differs
 * from the one held or the slot has none. copy_runs asks for memory only when the runs have bytes,
 * then walks the runs in order into memory the caller gives.
 */
#include "framework/gtk/web_process/slot_copy.hpp"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace framework::gtk {

void SlotMapping::release() {
  if (data != nullptr) {
    munmap(const_cast<char*>(data), size);
  }
  *this = {};
}

SlotMappings::~SlotMappings() {
  for (auto& slot : slots) {
    slot.release();
  }
}

namespace {

// The slot's memory, mapped anew when the shell replaced it; null when it cannot be mapped or is
// shorter than `needed`.
const char* slot_memory(SlotMappings& mappings, GUnixFDList* descriptors, std::uint32_t slot,
                        std::uint64_t identity, std::size_t needed) {
  // Every batch with bytes must bring exactly one descriptor, even when its slot is already
  // mapped.
  if (slot >= delivery_slot_count || descriptors == nullptr ||
      g_unix_fd_list_get_length(descriptors) != 1) {
    return nullptr;
  }
  auto& mapping = mappings.slots[slot];
  if (mapping.identity != identity || mapping.data == nullptr) {
    const int fd = g_unix_fd_list_get(descriptors, 0, nullptr);
    if (fd < 0) {
      return nullptr;
    }
    struct stat file {};
    // A failed fstat or an empty file gives size 0, which skips mmap and leaves the slot unmapped.
    const auto size = fstat(fd, &file) == 0 ? static_cast<std::size_t>(file.st_size) : 0;
    void* data =
        size == 0 ? MAP_FAILED : mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
    // A mapping outlives its descriptor, so the descriptor is closed whether mmap worked or not.
    close(fd);
    mapping.release();
    if (data != MAP_FAILED) {
      mapping = {identity, static_cast<const char*>(data), size};
    }
  }
  // A mapping shorter than the runs, e.g. 4096 bytes for runs of 3000 and 2000, gives null.
  return mapping.size >= needed ? mapping.data : nullptr;
}

} // namespace

bool copy_runs(SlotMappings& mappings, GUnixFDList* descriptors, const Delivery& delivery,
               const std::function<void*(std::size_t)>& place) {
  // Empty messages alone come without memory.
  const char* bytes =
      delivery.total == 0
          ? nullptr
          : slot_memory(mappings, descriptors, delivery.slot, delivery.identity, delivery.total);
  if (delivery.total > 0 && bytes == nullptr) {
    return false;
  }
  std::size_t offset = 0;
  // Runs lie back to back: runs of 3, 0 and 5 take bytes 0–2, none, then 3–7.
  for (const auto run : delivery.runs) {
    void* target = place(run);
    if (run > 0) {
      std::memcpy(target, bytes + offset, run);
    }
    offset += run;
  }
  // A grown mapping lasts only for its batch.
  if (delivery.total > 0 && mappings.slots[delivery.slot].size > delivery_slot_bytes) {
    mappings.slots[delivery.slot].release();
  }
  return true;
}

} // namespace framework::gtk
