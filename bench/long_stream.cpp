/*
 * Builds one scripted backend reply, sent in a single piece: a chunked head, as many identical 16
 * KiB chunks as make up `mib` MiB, then the last chunk.
 */
#include "long_stream.hpp"

#include <string>
#include <utility>

namespace bench {

backend_peer::Script long_stream(int mib) {
  const auto chunk = backend_peer::chunk(std::string(stream_chunk_size, 'x'));
  const auto total = static_cast<std::size_t>(mib) << 20;
  std::string bytes = backend_peer::chunked_head();
  // Reserves the whole body up front, e.g. 256 MiB gives 16384 chunks, plus a little slack for the
  // last chunk.
  bytes.reserve(bytes.size() + total / stream_chunk_size * chunk.size() + 16);
  for (std::size_t sent = 0; sent < total; sent += stream_chunk_size)
    bytes += chunk;
  bytes += backend_peer::last_chunk();
  return backend_peer::Script().send(std::move(bytes));
}

} // namespace bench
