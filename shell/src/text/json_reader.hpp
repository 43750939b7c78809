// The one reader of JSON that comes from outside the process: the collector, the backend, the
// page and the per-user files.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace text {

// Far deeper than any real document; copying and writing a value recurse once per level, so a
// deeper one could overflow a thread's stack.
inline constexpr std::size_t json_depth_limit = 512;

// The one JSON document of `text`; nothing when it does not parse, holds a NUL byte anywhere, or
// nests arrays and objects deeper than `json_depth_limit`.
std::optional<nlohmann::json> read_json(std::string_view text);

} // namespace text
