/*
 * Member lookups return a reference to one static null value when the payload is not an object or
 * the member is missing, so callers can test the type without checking for absence. payload_text
 * narrows the member to a string.
 */
#include "host/payload_members.hpp"

#include <nlohmann/json.hpp>

namespace host {

const nlohmann::json& payload_member(const nlohmann::json& payload, std::string_view name) {
  static const nlohmann::json absent;
  if (!payload.is_object()) {
    return absent;
  }
  const auto found = payload.find(name);
  return found == payload.end() ? absent : *found;
}

const std::string* payload_text(const nlohmann::json& payload, std::string_view name) {
  const auto& value = payload_member(payload, name);
  // The pointer points into `payload` and stays usable only while that payload lives unchanged.
  return value.is_string() ? &value.get_ref<const std::string&>() : nullptr;
}

} // namespace host
