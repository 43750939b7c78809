// Reading the members of a collector event's payload, where a payload that is not an object has
// no members and a missing member reads as null.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace host {

const nlohmann::json& payload_member(const nlohmann::json& payload, std::string_view name);
// The member's text, or nullptr when it is absent or not a text.
const std::string* payload_text(const nlohmann::json& payload, std::string_view name);

} // namespace host
