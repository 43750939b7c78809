// The collector's feed events, handled one by one in feed order on the events thread: each type's
// effect on the shell and the host events it sends to the sidebars.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"

namespace host {

// Unknown types are ignored. Blocking work (a snapshot refresh) runs on `runtime`.
void dispatch_collector_event(const framework::App& app, async::Runtime& runtime,
                              const nlohmann::json& event);

// A media result to the requesting sidebar; it ends the request unless marked deferred.
void forward_media_ready(const framework::App& app, const nlohmann::json& payload);

} // namespace host
