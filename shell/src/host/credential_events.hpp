// The credential paths' shared pieces: the "/local/cred" set body, the "toolbar.authState"
// broadcast, and the push of a credential to the collector with its answer applied to the mirror.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"

namespace host {

// {"action": "set", "token", "user"}: the user record keeps only its scalar "uid", "user_uid",
// "username", "nickname" and "isChangPwd", plus the body's token.
nlohmann::json cred_set_body(const nlohmann::json& input);

// "toolbar.authState" to every sidebar page, in label order.
void emit_auth_state(const framework::App& app, std::string_view state, std::int64_t generation,
                     std::optional<std::int64_t> previous_generation = std::nullopt);

// POST "/local/cred" with `cred_set_body(input)`; on {"ok": true} the mirror stores the body's
// token and user with the answer's generation, and when it took them every sidebar hears
// "authed". True when stored.
async::Task<bool> push_credential(const framework::App& app, nlohmann::json input);

// `push_credential` run to its end on the calling thread (the events thread).
bool repush_credential(const framework::App& app, nlohmann::json input, async::Runtime& runtime);

} // namespace host
