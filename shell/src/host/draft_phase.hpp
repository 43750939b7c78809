// Progress and results of a page's draft-generation and media requests, sent to the sidebar that
// made the request while the request is pending.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "framework/framework.hpp"

namespace host {

// "toolbar.draftGen.phase" to the window that made pending request `req_id`; nothing when no
// such request is pending. A request whose page is gone is forgotten.
void emit_draft_phase(const framework::App& app, const std::string& req_id,
                      const nlohmann::json& payload);

} // namespace host
