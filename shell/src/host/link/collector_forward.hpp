// A page's request handed to the collector ("/local/draftgen", "/local/media", "/local/upgrade",
// "/local/cancel") by a task of its own, and what the collector's direct answer does.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/link/collector_request.hpp"

namespace host {

// A 401 marks the collector unavailable, so the next events cycle reads the descriptor again.
async::Task<void> ipc_forward_task(framework::App app, std::string path, nlohmann::json body);
// Starts `ipc_forward_task` on `runtime` without waiting for it.
void forward_to_collector(const framework::App& app, async::Runtime& runtime, std::string path,
                          nlohmann::json body);

// Anything but {"ok": true} ends a pending draft or media request with a failure: the collector's
// "error", else "bad_request"; a call that got no answer (unavailable, transport, time-out, bad
// body, error status) ends it as "interrupted", since the page would otherwise wait for ever.
void handle_forward_answer(const framework::App& app, const std::string& path,
                           const nlohmann::json& body, const CollectorAnswer& answer);

} // namespace host
