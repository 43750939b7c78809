// The shared sidebar preferences file "prefs.json" of the per-user folder: the width of an
// expanded sidebar and the collapse flags.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace shell {

inline constexpr std::int64_t default_width = 400;
inline constexpr std::int64_t min_width = 340;
inline constexpr std::int64_t max_width = 560;

using CollapseMap = std::map<std::string, bool>;

std::filesystem::path prefs_path();
// "prefs.json.tmp" beside it.
std::filesystem::path prefs_temp_path();
// The preferred width, 340..560; 400 when the file gives no usable integer.
std::int64_t load_width();
// The boolean members with a non-empty key; empty when the file gives none.
CollapseMap load_collapsed();
// Rewrites the file through "prefs.json.tmp"; failures leave the previous file in place and are
// not reported. Callers hold the preferences lock so that writes never overlap.
void save_prefs(std::int64_t width, const CollapseMap& collapsed);
// Removes the temporary file of a writer killed before its move; at start, before any writer of
// this process runs (one shell per user holds the folder).
void remove_prefs_leftover();

} // namespace shell
