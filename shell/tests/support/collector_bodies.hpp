// What the loopback collector was sent, for tests whose collector requests run as tasks of their
// own. Header-only: the tests that use it link the collector peer.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "collector_peer.hpp"

namespace framework_test {

// The JSON bodies sent on `path`, once at least `count` arrived; what arrived within 10 s
// otherwise.
inline std::vector<nlohmann::json> collector_bodies(const dev_collector::CollectorPeer& peer,
                                                    const std::string& path, std::size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (peer.requests_to(path).size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::vector<nlohmann::json> bodies;
  for (const auto& request : peer.requests_to(path)) {
    bodies.push_back(nlohmann::json::parse(request.body));
  }
  return bodies;
}

} // namespace framework_test
