/*
 * Builds the versioned envelope for a host event and sends it, under one fixed event name, to a
 * single page. A failed send becomes its error text.
 */
#include "records/host_event.hpp"

namespace records {

nlohmann::json host_event_envelope(std::string_view type, const nlohmann::json& payload,
                                   concurrency::WallTime now) {
  return nlohmann::json{{"source", "dorl-toolbar"},
                        {"v", 1},
                        {"type", type},
                        {"payload", payload},
                        {"ts", concurrency::millis_since_epoch(now)}};
}

std::expected<void, std::string> emit_host_event(const framework::App& app, std::string_view label,
                                                 std::string_view type,
                                                 const nlohmann::json& payload,
                                                 const concurrency::Clock& clock) {
  // The timestamp is the given clock's wall time in milliseconds since the epoch, so a test clock
  // fixes it.
  auto emitted =
      app.emit_to(label, host_event_name, host_event_envelope(type, payload, clock.wall_now()));
  if (!emitted) {
    return std::unexpected(std::move(emitted.error().message));
  }
  return {};
}

} // namespace records
