// The JSON files of the per-user folder: writers that never leave a partial file behind and a
// strict reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace records {

using Json = nlohmann::json;

// Writes `document` as compact JSON to "<file name>.<pid>.<n>.tmp" beside `target`, creating
// missing folders, then moves it over `target`. True when `target` now holds the document.
bool write_json_atomic(const std::filesystem::path& target, const Json& document);

// As `write_json_atomic`, one write at a time in the whole process, and refused (false, nothing
// written) when a higher `sequence` has already been written to the same target.
bool write_json_atomic_locked(const std::filesystem::path& target, const Json& document,
                              std::int64_t sequence);

// Creates or truncates `path` and writes `text` to it, flushed to disk before it returns, so that
// a move over the real file afterwards never leaves that file empty or partial. A link at `path`
// is not followed, and the descriptor is not inherited by child processes.
bool write_file_synced(const std::filesystem::path& path, std::string_view text);

// Removes the temporary files that writers of this kind, killed between writing and moving,
// left in `folder`: those whose writer process no longer runs.
void remove_dead_writers_leftovers(const std::filesystem::path& folder);

// The one JSON document of a small regular UTF-8 file (see `read_regular_file`), followed by
// nothing but spaces, tabs, CR and LF; no value on any failure. A leading byte-order mark is
// refused, not skipped.
std::optional<Json> read_json_file(const std::filesystem::path& path);

} // namespace records
