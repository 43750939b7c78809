// The embedded page: brotli-compressed files keyed by path, served on the app scheme.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "framework/error.hpp"

namespace framework {

struct AssetRecord {
  std::string_view path;                // begins with "/", "/" between folders
  std::span<const std::uint8_t> brotli; // the file compressed with brotli
};

class AssetTable {
public:
  AssetTable() = default;
  AssetTable(std::vector<AssetRecord> records, std::vector<std::string> script_hashes);

  // The plain bytes of the record under exactly this key, or nothing (also when it does not
  // decompress).
  std::optional<std::string> get(std::string_view key) const;
  std::vector<std::string> paths() const;
  // The global script hashes followed by the page's own inline-script hashes (none).
  std::vector<std::string> script_hashes_for(std::string_view page_path) const;

private:
  std::vector<AssetRecord> records_;
  std::vector<std::string> script_hashes_;
};

struct ServedAsset {
  std::string content_type;
  std::string body;
};

// Serves one request path with the fallback rules; fails with "asset not found: <path>".
std::expected<ServedAsset, Error> serve_asset(const AssetTable& table,
                                              std::string_view request_path);

} // namespace framework
