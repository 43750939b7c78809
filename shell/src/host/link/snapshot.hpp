// What the shell knows of the collector: its descriptor "ipc.json" and its "/local/state" and
// "/local/bindings" answers, read into one record that readers copy.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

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

// An integer written without fraction or exponent that fits a signed 64-bit number.
std::optional<std::int64_t> as_i64(const nlohmann::json& value);

std::optional<CollectorSnapshot> read_ipc_info(const nlohmann::json& descriptor);
void read_state_answer(CollectorSnapshot& snapshot, const nlohmann::json& answer);
void read_bindings_answer(CollectorSnapshot& snapshot, const nlohmann::json& answer);

// "http://127.0.0.1:<port><path>"
std::string collector_base_url(const CollectorSnapshot& snapshot, std::string_view path);

std::vector<std::string> host_capabilities(const CollectorSnapshot& snapshot);

} // namespace host
