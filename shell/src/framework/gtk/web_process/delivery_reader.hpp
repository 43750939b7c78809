// What the module reads of one page-bound batch before it touches the page or the shared memory:
// the messages' JSON text, the channel runs and the slot their bytes lie in.
#pragma once

#include <glib.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace framework::gtk {

struct Delivery {
  // Lives as long as the parameters it was read from.
  const char* messages_json = nullptr;
  std::vector<std::uint64_t> runs;
  std::uint32_t slot = 0;
  std::uint64_t identity = 0;
  // The runs' bytes together: the runs lie one after the other within this many bytes.
  std::size_t total = 0;
};

// Nothing when the parameters are not a batch's.
std::optional<Delivery> read_delivery(GVariant* parameters);

} // namespace framework::gtk
