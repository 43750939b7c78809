// What the shell knows of the collector, as one record that readers copy: its descriptor
// "ipc.json" and its "/local/state" and "/local/bindings" answers as the collector link read them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace records {

struct CollectorSnapshot {
  std::string token;
  std::string boot_id;
  std::vector<std::string> endpoints;
  std::int64_t generation = 0;
  std::map<std::string, std::int64_t> contracts;
  std::map<std::string, bool> readiness;
  // Keyed by the chat window handle in decimal, as the collector writes it.
  std::map<std::string, nlohmann::json> recognize;
  // Chat-client process id -> account id as the collector writes it (not normalised).
  std::map<std::uint32_t, std::string> bindings;
  std::map<std::string, std::string> recognition_epochs;
  std::uint16_t port = 0;
  bool valid = false;
  bool stale = false;
  bool state_stale = false;
  bool bindings_stale = false;

  bool operator==(const CollectorSnapshot&) const = default;
};

// What the host offers a page, given what the collector offers.
std::vector<std::string> host_capabilities(const CollectorSnapshot& snapshot);

} // namespace records
