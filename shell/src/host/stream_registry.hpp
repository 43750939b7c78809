// The page's running streams by id, each with the signal that ends it, the window that started
// it and the login generation it runs under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "async/cancel_sender.hpp"
#include "sync/poisonable.hpp"

namespace host {

struct StreamEntry {
  std::string label;
  // Firing it, or dropping it unfired, ends the stream.
  async::CancelSender cancel;
  std::int64_t generation = -1;
  // Set by `add`.
  std::uint64_t registration = 0;
};

class StreamRegistry {
public:
  // Answers the registration's number, by which the stream later removes its own entry only.
  std::uint64_t add(std::string id, StreamEntry entry);
  bool cancel(const std::string& id);
  // Removes the entry under `id` when it is still the one made by `registration`.
  void finish(const std::string& id, std::uint64_t registration);
  // Answers the streams cancelled.
  std::size_t cancel_window(std::string_view label);
  // Cancels the streams started under `revoked` or earlier or under no known generation; -1
  // cancels every stream.
  std::size_t cancel_revoked(std::int64_t revoked);

  // For tests of the poisoned paths.
  void poison() { streams_.poison(); }

private:
  struct Streams {
    std::unordered_map<std::string, StreamEntry> by_id;
    std::uint64_t last_registration = 0;
  };

  std::size_t cancel_if(auto&& matches);

  concurrency::Poisonable<Streams> streams_;
};

} // namespace host
