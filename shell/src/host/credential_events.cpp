/*
 * Builds the body for the collector's "/local/cred" endpoint and pushes it. When the collector
 * answers {"ok": true} and the mirror in HostState accepts the answer's generation, it broadcasts
 * "toolbar.authState" to each open sidebar. push_credential is a coroutine task, and
 * repush_credential drives it to its end with the runtime's block_on. The labels come from the
 * shell state's entries, so a missing shell state or a poisoned entries lock means no page hears
 * the broadcast.
 */
#include "host/credential_events.hpp"

#include "host/collector_request.hpp"
#include "host/host_events.hpp"
#include "host/snapshot.hpp"
#include "host/state.hpp"
#include "shell/state.hpp"

#include <array>
#include <string>
#include <vector>

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

namespace {

// Copies the labels while the entries lock is held, so the emits that follow run without it. An
// absent shell state or a poisoned lock gives an empty list, and then emit_auth_state sends
// nothing.
std::vector<std::string> sidebar_labels(const framework::App& app) {
  std::vector<std::string> labels;
  const auto shell = app.try_state<shell::ShellState>();
  if (!shell) {
    return labels;
  }
  const auto entries = shell->entries.lock();
  if (entries.poisoned()) {
    return labels;
  }
  for (const auto& [label, entry] : *entries) {
    labels.push_back(label);
  }
  return labels;
}

} // namespace

nlohmann::json cred_set_body(const nlohmann::json& input) {
  // A non-object input, or a missing or non-string "token", gives an empty token rather than an
  // error; e.g. {"token": 5} sends "token": "".
  const auto token_member = input.is_object() ? input.find("token") : input.end();
  const std::string token =
      input.is_object() && token_member != input.end() && token_member->is_string()
          ? token_member->get<std::string>()
          : std::string();
  // "user" stays JSON null unless the input carries a "user" object; an array or string there is
  // dropped the same way.
  nlohmann::json user = nullptr;
  if (input.is_object()) {
    if (const auto given = input.find("user"); given != input.end() && given->is_object()) {
      user = nlohmann::json::object();
      constexpr std::array<const char*, 5> kept{"uid", "user_uid", "username", "nickname",
                                                "isChangPwd"};
      for (const auto* name : kept) {
        // Only scalar members are copied: a nested object, array or null under "uid" is left out
        // of the record.
        if (const auto value = given->find(name);
            value != given->end() &&
            (value->is_boolean() || value->is_number() || value->is_string())) {
          user[name] = *value;
        }
      }
      // When a user is given, the token sits both at the top level of the body and inside "user".
      user["token"] = token;
    }
  }
  return nlohmann::json{{"action", "set"}, {"token", token}, {"user", std::move(user)}};
}

void emit_auth_state(const framework::App& app, std::string_view state, std::int64_t generation,
                     std::optional<std::int64_t> previous_generation) {
  for (const auto& label : sidebar_labels(app)) {
    // Labels whose window is gone are skipped; a failed emit is ignored and the loop moves on to
    // the next page.
    if (!app.window(label)) {
      continue;
    }
    nlohmann::json payload{{"state", state}, {"generation", generation}};
    // previous_generation is added only when the caller gives one, as an expiry does.
    if (previous_generation) {
      payload["previous_generation"] = *previous_generation;
    }
    (void)emit_host_event(app, label, "toolbar.authState", payload);
  }
}

async::Task<bool> push_credential(const framework::App& app, nlohmann::json input) {
  auto body = cred_set_body(input);
  const auto state = app.state<HostState>();
  const auto snapshot = state->collector_snapshot();
  // An invalid snapshot means there is no collector to ask, so the push fails without sending a
  // request.
  if (!snapshot.valid) {
    co_return false;
  }
  CollectorRequest request{.timeout = post_timeout,
                           .method = "POST",
                           .client = state->client(),
                           .snapshot = snapshot,
                           .path = "/local/cred",
                           .body = body};
  const auto answer = co_await collector_request(std::move(request));
  if (!answer || !answer->is_object()) {
    co_return false;
  }
  const auto ok = answer->find("ok");
  if (ok == answer->end() || !ok->is_boolean() || !ok->get<bool>()) {
    co_return false;
  }
  const auto generation_member = answer->find("generation");
  // A missing "generation", or one as_i64 cannot read, becomes -1. store treats -1 as unknown: it
  // keeps the token and user but leaves the mirror's generation as it was.
  const auto generation =
      generation_member == answer->end() ? -1 : as_i64(*generation_member).value_or(-1);
  // Token and user come from the body that was sent, not from the answer, so the mirror holds
  // exactly what the collector accepted.
  auto token = body["token"].get<std::string>();
  // store refuses a generation older than the one held, and also fails on a poisoned lock; then no
  // broadcast happens and the push reports false.
  if (!state->store_credential(std::move(token), std::move(body["user"]), generation)) {
    co_return false;
  }
  emit_auth_state(app, "authed", generation);
  co_return true;
}

bool repush_credential(const framework::App& app, nlohmann::json input, async::Runtime& runtime) {
  // Blocks the calling thread until the push task finishes and returns its result.
  return runtime.block_on(push_credential(app, std::move(input)));
}

} // namespace host
