// Progress and results of a page's draft-generation and media requests, sent to the sidebar that
// made the request, and the failures that end such a request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "framework/framework.hpp"

namespace host {

// "toolbar.draftGen.phase" to the window that made pending request `req_id`; nothing when no
// such request is pending. A request whose page is gone is forgotten.
void emit_draft_phase(const framework::App& app, const std::string& req_id,
                      const nlohmann::json& payload);

// Ends request `req_id` of the window `label` with the failure `code`: the media failure when
// the page event was "toolbar.media.request", else the draft failure. The failure goes to that
// window when its page exists; the pending request is forgotten either way.
void emit_draft_failure(const framework::App& app, std::string_view label,
                        const std::string& req_id, std::string_view page_event_type,
                        std::string_view code, std::int64_t generation);
void emit_media_failure(const framework::App& app, std::string_view label,
                        const std::string& req_id, std::string_view code, std::int64_t generation);

// {"reqId", "phase": "failed", "detail": {"errorCode", "fallbackUsed": false, "generation"}}
nlohmann::json draft_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation);
// {"reqId", "phase": "media_ready", "detail": {"state": "failed", "reason", "generation"}}
nlohmann::json media_failure(std::string_view req_id, std::string_view code,
                             std::int64_t generation);

} // namespace host
