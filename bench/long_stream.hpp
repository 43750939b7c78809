// The long answer that the stream benchmarks play: a chunked 200 of `mib` MiB in 16 KiB chunks.
#pragma once

#include <cstddef>

#include "backend_peer.hpp"

namespace bench {

inline constexpr std::size_t stream_chunk_size = 16 * 1024;

backend_peer::Script long_stream(int mib);

} // namespace bench
