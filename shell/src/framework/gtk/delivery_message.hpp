// The message that carries page-bound batches from the shell to its module in the web process.
// Its parameters are (s, at, u, t): the messages as JSON text for the page's script, the sizes of
// the channel messages' bytes (one run each, empty ones too) that lie one after the other at the
// start of the shared memory passed as the message's one file descriptor, the index of that
// memory among the window's batch slots, and an identity that changes whenever the slot's memory
// is replaced. Without channel bytes there is no descriptor and the identity is 0 (the run list
// still holds the empty messages' zeros). The module replies once it has copied the bytes out, so
// the slot can take the next batch.
#pragma once

#include <cstddef>

namespace framework::gtk {

// How many batches with channel bytes may be on their way to one page at once.
inline constexpr std::size_t delivery_slot_count = 4;
// Channel bytes that one batch carries at most, and a slot's usual size (more when a single
// message is larger).
inline constexpr std::size_t delivery_slot_bytes = 1 << 20;

inline constexpr const char* delivery_message_name = "page-delivery";
inline constexpr const char* delivery_parameters_type = "(satut)";

} // namespace framework::gtk
