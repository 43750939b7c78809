/*
 * Derives the capabilities the host offers a page from a collector snapshot. The two base
 * capabilities are always present. The rest are added only when the snapshot is valid, its state
 * is not stale, and the collector reports the matching name.
 */
#include "records/collector_snapshot.hpp"

#include <array>
#include <utility>

namespace records {

namespace {

bool is_ready(const CollectorSnapshot& snapshot, const std::string& name) {
  const auto found = snapshot.readiness.find(name);
  // A name absent from the readiness map counts as not ready.
  return found != snapshot.readiness.end() && found->second;
}

bool offers(const CollectorSnapshot& snapshot, const std::string& name) {
  return snapshot.contracts.contains(name) && is_ready(snapshot, name);
}

} // namespace

std::vector<std::string> host_capabilities(const CollectorSnapshot& snapshot) {
  std::vector<std::string> capabilities{"openExternal", "collapse"};
  if (!snapshot.valid || snapshot.state_stale) {
    return capabilities;
  }
  if (offers(snapshot, "upgrade")) {
    capabilities.emplace_back("selfUpgrade");
  }
  // Recognition needs only readiness, not a contract entry.
  if (is_ready(snapshot, "recognize")) {
    capabilities.emplace_back("recognition.wxid");
  }
  constexpr std::array<std::pair<const char*, const char*>, 3> gated{
      {{"draftgen", "draftgen.local"}, {"media", "media.read"}, {"perf", "perf.report"}}};
  for (const auto& [contract, capability] : gated) {
    if (offers(snapshot, contract)) {
      capabilities.emplace_back(capability);
    }
  }
  return capabilities;
}

} // namespace records
