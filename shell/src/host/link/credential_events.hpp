// The credential paths' shared pieces: the "/local/cred" set body, the "toolbar.authState"
// broadcast, and the two exchanges with the collector, push and clear, each with its answer
// applied to the mirror.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"

namespace host {

// {"action": "set", "token", "user"}: the user record keeps only its scalar "uid", "user_uid",
// "username", "nickname" and "isChangPwd", plus the body's token.
nlohmann::json cred_set_body(const nlohmann::json& input);

// "toolbar.authState" to every sidebar page, in label order.
void emit_auth_state(const framework::App& app, std::string_view state, std::int64_t generation,
                     std::optional<std::int64_t> previous_generation = std::nullopt);

// Why a credential exchange took no effect.
enum class CredentialFailure : std::uint8_t {
  // No usable snapshot, no connection, an error status, an unusable answer, or a refusal by the
  // collector or the mirror.
  failed,
  // The collector did not answer within the time-out.
  timed_out,
};

// The answer's generation when the mirror took the credential.
using PushOutcome = std::expected<std::int64_t, CredentialFailure>;
// The answer's generation when the mirror was cleared; nothing when the collector or the mirror
// kept the credential.
using ClearOutcome = std::expected<std::optional<std::int64_t>, CredentialFailure>;

// POST "/local/cred" with `cred_set_body(input)`; on {"ok": true} the mirror stores the body's
// token and user with the answer's generation, and when it took them every sidebar hears
// "authed".
async::Task<PushOutcome> push_credential(const framework::App& app, nlohmann::json input);

// POST "/local/cred" with the clear body. Unless the collector kept the credential, or a login
// numbered after `expected_generation` has reached the mirror meanwhile, the mirror is revoked at
// the answer's generation and every sidebar hears "expired". A 401 marks the collector
// unavailable.
async::Task<ClearOutcome> clear_credential(const framework::App& app,
                                           std::optional<std::int64_t> expected_generation,
                                           nlohmann::json body);

// `push_credential` run to its end on the calling thread (the events thread).
bool repush_credential(const framework::App& app, nlohmann::json input, async::Runtime& runtime);

} // namespace host
