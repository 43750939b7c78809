// Reading the collector's descriptor "ipc.json" and its "/local/state" and "/local/bindings"
// answers into the snapshot record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "records/collector_snapshot.hpp"

namespace host {

// An integer written without fraction or exponent that fits a signed 64-bit number.
std::optional<std::int64_t> as_i64(const nlohmann::json& value);

std::optional<records::CollectorSnapshot> read_ipc_info(const nlohmann::json& descriptor);
void read_state_answer(records::CollectorSnapshot& snapshot, const nlohmann::json& answer);
void read_bindings_answer(records::CollectorSnapshot& snapshot, const nlohmann::json& answer);

// "http://127.0.0.1:<port><path>"
std::string collector_base_url(const records::CollectorSnapshot& snapshot, std::string_view path);

} // namespace host
