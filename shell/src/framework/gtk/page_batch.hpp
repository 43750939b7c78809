// Page-bound messages cut into batches for one delivery each: the answers, events and channel
// markers as JSON text for the page's script, the channel bytes beside them as runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/backend.hpp"

namespace framework::gtk {

struct BatchExtent {
  std::size_t messages = 0;
  std::size_t channel_bytes = 0;
};

// The next batch from the front of `queue`: its first message, then those that follow while the
// bytes they carry (channel bytes, answers and events alike) stay within `byte_budget` (a first
// message may exceed it alone).
BatchExtent next_batch(std::span<const PageMessage> queue, std::size_t byte_budget);

struct PageBatch {
  std::string messages_json;
  std::vector<std::uint64_t> run_sizes;
};

// Writes `messages` as one batch, their channel bytes into `bytes` (at least as long as their
// total). Every channel message is a run of its own, empty or not, so that the page receives each
// send as one message.
PageBatch write_batch(std::span<const PageMessage> messages, std::span<char> bytes);

} // namespace framework::gtk
