// The batches that the shell's module in a web process reads and copies out of shared memory. The
// input is a head of six bytes, then the parameters of one batch's message as serialised data of
// their type, which need not be in normal form. The head: the size of the slot's memory (four
// bytes, little-endian, up to twice the usual slot and a page), the descriptors that come with
// the message (a byte: none, one or two of that memory, or one that cannot be mapped), and how
// many times the message comes (a byte: 1 to 3 times, each with memory of its own, and whether
// each time the shell has replaced the slot's memory, with a new identity and other bytes, or
// kept it, so a slot's mapping is kept or made anew).
//
// A batch that is read has runs that lie one after the other within its total and JSON text that
// ends where its bytes say. A batch is copied exactly when its runs fit the one memory it came
// with, and then each run gets the bytes at its offset of the memory it came with, never those of
// memory the slot had before; no mapping larger than the usual slot outlives its batch.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/web_process/delivery_reader.hpp"
#include "framework/gtk/web_process/slot_copy.hpp"
#include "fuzz_support.hpp"

namespace {

using framework::gtk::delivery_slot_bytes;
using framework::gtk::delivery_slot_count;

constexpr std::size_t head_bytes = 6;
constexpr std::size_t largest_memory = 2 * delivery_slot_bytes + 4096;
constexpr unsigned most_deliveries = 3;

// The bytes of every slot's memory: no short period, so a run read from the wrong offset shows.
const std::vector<char>& pattern() {
  static const auto bytes = [] {
    std::vector<char> all(largest_memory + most_deliveries);
    for (std::size_t i = 0; i < all.size(); ++i) {
      all[i] = static_cast<char>(i * 131 + i / 251);
    }
    return all;
  }();
  return bytes;
}

// Memory of `size` bytes with the pattern from `shift` on in its first `filled` bytes (all that a
// batch may read; the rest stays zero, which keeps large memory cheap).
int memory_of(std::size_t size, std::size_t filled, std::size_t shift) {
  const int fd = memfd_create("fuzz-slot", MFD_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(ftruncate(fd, static_cast<off_t>(size)) == 0);
  const auto written = std::min(size, filled);
  FUZZ_CHECK(write(fd, pattern().data() + shift, written) == static_cast<ssize_t>(written));
  return fd;
}

// The message's descriptors: `kind` (1 or 2) of the slot's memory, or (3) one that cannot be
// mapped.
GUnixFDList* descriptors_of(unsigned kind, std::size_t memory_size, std::size_t filled,
                            std::size_t shift) {
  if (kind == 0) {
    return nullptr;
  }
  auto* list = g_unix_fd_list_new();
  for (unsigned i = 0; i < (kind == 3 ? 1 : kind); ++i) {
    const int fd =
        kind == 3 ? memfd_create("fuzz-empty", MFD_CLOEXEC) : memory_of(memory_size, filled, shift);
    FUZZ_CHECK(g_unix_fd_list_append(list, fd, nullptr) >= 0);
    close(fd);
  }
  return list;
}

void check_read(const framework::gtk::Delivery& delivery, std::size_t parameters_size) {
  std::size_t offset = 0;
  for (const auto run : delivery.runs) {
    FUZZ_CHECK(run <= delivery.total - offset);
    offset += run;
  }
  FUZZ_CHECK(offset == delivery.total);
  FUZZ_CHECK(delivery.messages_json != nullptr);
  FUZZ_CHECK(std::strlen(delivery.messages_json) <= parameters_size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < head_bytes) {
    return 0;
  }
  std::uint32_t memory_field = 0;
  std::memcpy(&memory_field, data, sizeof memory_field);
  const std::size_t memory_size = memory_field % (largest_memory + 1);
  const unsigned descriptors = data[4] % 4;
  const unsigned deliveries = 1 + data[5] % most_deliveries;
  const bool replaced = data[5] / most_deliveries % 2 == 1;

  GBytes* bytes = g_bytes_new(data + head_bytes, size - head_bytes);
  GVariant* parameters = g_variant_ref_sink(g_variant_new_from_bytes(
      G_VARIANT_TYPE(framework::gtk::delivery_parameters_type), bytes, FALSE));
  g_bytes_unref(bytes);

  if (const auto delivery = framework::gtk::read_delivery(parameters)) {
    check_read(*delivery, size - head_bytes);
    framework::gtk::SlotMappings mappings;
    for (unsigned round = 0; round < deliveries; ++round) {
      // Memory the shell kept has the same identity and bytes as the round before.
      const unsigned shift = replaced ? round : 0;
      auto batch = *delivery;
      batch.identity += shift;
      auto* list = descriptors_of(descriptors, memory_size, batch.total, shift);
      std::vector<std::vector<char>> placed;
      const bool copied =
          framework::gtk::copy_runs(mappings, list, batch, [&](std::size_t run) -> void* {
            placed.emplace_back(run);
            return placed.back().data();
          });
      if (list != nullptr) {
        g_object_unref(list);
      }

      // A slot kept from the round before has the same size.
      const bool fits = delivery->total == 0 ||
                        (delivery->slot < delivery_slot_count && descriptors == 1 &&
                         delivery->total <= memory_size);
      FUZZ_CHECK(copied == fits);
      if (!copied) {
        FUZZ_CHECK(placed.empty());
        continue;
      }
      FUZZ_CHECK(placed.size() == delivery->runs.size());
      std::size_t offset = 0;
      for (std::size_t i = 0; i < placed.size(); ++i) {
        FUZZ_CHECK(placed[i].size() == delivery->runs[i]);
        FUZZ_CHECK(
            std::equal(placed[i].begin(), placed[i].end(), pattern().begin() + shift + offset));
        offset += placed[i].size();
      }
      for (const auto& slot : mappings.slots) {
        FUZZ_CHECK(slot.size <= delivery_slot_bytes);
      }
    }
  }
  g_variant_unref(parameters);
  return 0;
}
