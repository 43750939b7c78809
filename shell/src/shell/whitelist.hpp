// Which chat accounts may have a sidebar: the whitelist file read once at start-up.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sync/poisonable.hpp"

namespace records {
struct CollectorSnapshot;
}

namespace shell {

enum class WhitelistStatus { loaded = 0, missing = 1, broken = 2 };

struct Whitelist {
  // Normalised, in file order, duplicates kept; empty unless loaded.
  std::vector<std::string> wxids{};
  bool enabled = false;
  WhitelistStatus status = WhitelistStatus::missing;
};

using WhitelistStore = concurrency::Poisonable<Whitelist>;

// "<executable's grandparent>/app/client/whitelist_data.json"; none when there is no such parent.
std::optional<std::filesystem::path> whitelist_path_for(const std::filesystem::path& executable);

Whitelist load_whitelist_file(const std::filesystem::path& file);
// The file beside this process's executable.
Whitelist load_whitelist();

bool is_whitelisted(WhitelistStore& store, std::string_view id);
// For an id that `records::normalize_id` already gave: normalising it again could strip a second
// suffix.
bool admits_normalized(WhitelistStore& store, std::string_view normalized_id);
// "loaded", "missing" or "broken" (also for a poisoned store).
std::string whitelist_status(WhitelistStore& store);

// The normalised account id under which the process may have a sidebar, judged on a fresh,
// valid snapshot.
std::optional<std::string> admitted_wxid(const records::CollectorSnapshot& snapshot,
                                         WhitelistStore& store, std::uint32_t pid);

} // namespace shell
