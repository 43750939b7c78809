// The module's side of a batch's shared memory: the slots' mappings, kept from batch to batch,
// and the copy of the batch's runs out of its slot.
#pragma once

#include <gio/gunixfdlist.h>

#include <array>
#include <cstddef>
#include <functional>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/web_process/delivery_reader.hpp"

namespace framework::gtk {

// A slot's shared memory, mapped once per identity (one grown beyond the usual size only for the
// batch it came with).
struct SlotMapping {
  std::uint64_t identity = 0;
  const char* data = nullptr;
  std::size_t size = 0;

  void release();
};

struct SlotMappings {
  SlotMappings() = default;
  SlotMappings(const SlotMappings&) = delete;
  SlotMappings& operator=(const SlotMappings&) = delete;
  ~SlotMappings();

  std::array<SlotMapping, delivery_slot_count> slots;
};

// Copies each run of `delivery`, in order, from its slot (`descriptors` carries the slot's memory
// when it is new) into the memory that `place` gives for a run of that size; empty runs too.
// False, with nothing placed, when the memory cannot be had or is shorter than the runs.
bool copy_runs(SlotMappings& mappings, GUnixFDList* descriptors, const Delivery& delivery,
               const std::function<void*(std::size_t)>& place);

} // namespace framework::gtk
