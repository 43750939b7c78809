// The page's log-in and log-out, and the credential exchanges that run on their own: those of
// the page events and the expiry of a credential that the backend rejected.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/state.hpp"

namespace host {

// {"ok": true, "generation"} or {"ok": false, "error"}: "bad_request" (empty token),
// "ipc_unavailable", "timeout" or "unauthorized".
async::Task<nlohmann::json> cred_set(framework::App app, std::shared_ptr<HostState> state,
                                     std::string token, std::optional<nlohmann::json> user);

// Clears the generation the mirror holds now: {"ok": true, "cleared": true, "generation"},
// {"ok": true, "cleared": false}, or {"ok": false, "error"}: "ipc_unavailable", "timeout" or
// "ipc_unreachable".
async::Task<nlohmann::json> cred_clear(framework::App app, std::shared_ptr<HostState> state);

// With an expected generation a clear with `body` as the clear body, else a push of `body` as
// the credential record; the outcome reaches nobody.
async::Task<void> cred_sync_task(framework::App app, nlohmann::json body,
                                 std::optional<std::int64_t> expected_generation);
// Starts `cred_sync_task` on `runtime` without waiting for it.
void start_cred_sync(const framework::App& app, async::Runtime& runtime, nlohmann::json body,
                     std::optional<std::int64_t> expected_generation);

// {"action": "clear", "expected_generation", "reason"}
nlohmann::json clear_body(std::int64_t expected_generation, std::string_view reason);

// The backend rejected a request carrying this token and generation: while the mirror still
// holds exactly them, the first such report of a generation starts a clear ("expired").
void expire_captured_credential(const framework::App& app, async::Runtime& runtime,
                                std::string_view token, std::int64_t generation);

} // namespace host
