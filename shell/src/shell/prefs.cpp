/*
 * Reads and writes the per-user sidebar preferences JSON. load_width and load_collapsed each read
 * the whole file afresh and pick one member, falling back to defaults when the file, the member or
 * its type is unusable. save_prefs writes a complete document to the temporary path and renames it
 * over the real file only after that write succeeds. remove_prefs_leftover deletes a temporary
 * file that an interrupted write left behind.
 */
#include "shell/prefs.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "records/json_file.hpp"
#include "records/paths.hpp"

namespace shell {

namespace {

using Json = nlohmann::json;

// Only an integer in the signed 64-bit range counts; the parser keeps non-negative integers as
// unsigned and those above the range too.
std::optional<std::int64_t> as_int64(const Json& value) {
  // A value the parser stored as signed, such as -5, is taken as it is.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  // An unsigned value is kept only up to INT64_MAX; 2^63 and above give nothing, so the caller
  // uses its default.
  if (value.is_number_unsigned()) {
    const auto unsigned_value = value.get<std::uint64_t>();
    if (unsigned_value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(unsigned_value);
    }
  }
  return std::nullopt;
}

const Json* prefs_member(const std::optional<Json>& prefs, std::string_view key) {
  // A missing file, or a top-level array or scalar, has no members.
  if (!prefs || !prefs->is_object()) {
    return nullptr;
  }
  const auto found = prefs->find(key);
  return found == prefs->end() ? nullptr : &*found;
}

// The file's one JSON document; nothing on any failure.
std::optional<Json> read_prefs() {
  return records::read_json_file(prefs_path());
}

} // namespace

std::filesystem::path prefs_path() {
  return records::per_user_path({"toolbar", "prefs.json"});
}

std::filesystem::path prefs_temp_path() {
  auto temp = prefs_path();
  temp.replace_extension("json.tmp");
  return temp;
}

std::int64_t load_width() {
  const auto prefs = read_prefs();
  const auto* member = prefs_member(prefs, "width");
  const auto width = member ? as_int64(*member) : std::nullopt;
  if (!width) {
    return default_width;
  }
  // Negative widths become the minimum and the rest are clamped, e.g. 1000 gives 560, 200 gives
  // 340 and 450 stays 450.
  return *width < 0 ? min_width : std::clamp(*width, min_width, max_width);
}

CollapseMap load_collapsed() {
  CollapseMap collapsed;
  const auto prefs = read_prefs();
  const auto* members = prefs_member(prefs, "collapsed");
  if (members == nullptr || !members->is_object()) {
    return collapsed;
  }
  for (const auto& [key, value] : members->items()) {
    // Empty keys and non-boolean values are skipped one by one, and the other members are still
    // kept.
    if (!key.empty() && value.is_boolean()) {
      collapsed.emplace(key, value.get<bool>());
    }
  }
  return collapsed;
}

void save_prefs(std::int64_t width, const CollapseMap& collapsed) {
  const auto path = prefs_path();
  std::error_code ignored;
  std::filesystem::create_directories(path.parent_path(), ignored);

  const Json document = {{"collapsed", collapsed},
                         {"width", std::clamp(width, min_width, max_width)}};
  std::string text;
  try {
    text = document.dump();
  } catch (const Json::exception&) {
    return; // a key that is not valid UTF-8
  }

  const auto temp = prefs_temp_path();
  // The rename runs only after the temporary file is written. A failed write leaves the old
  // prefs.json untouched, and a failed rename is ignored.
  if (records::write_file_synced(temp, text)) {
    std::filesystem::rename(temp, path, ignored);
  }
}

void remove_prefs_leftover() {
  std::error_code ignored;
  std::filesystem::remove(prefs_temp_path(), ignored);
}

} // namespace shell
