/*
 * Credential exchanges with the collector over "/local/cred" and the mirror update that follows
 * each one. `push_credential` sends a filtered set body. On {"ok": true} it stores the token, user
 * and answer generation, then tells the sidebars "authed". `clear_credential` sends a body built
 * by the caller and revokes the mirror unless the collector or a newer login kept it, then tells
 * the sidebars "expired". Both keep a time-out apart from every other failure.
 */
#include "host/link/credential_events.hpp"

#include <nlohmann/json.hpp>

#include "host/host_events.hpp"
#include "host/link/collector_request.hpp"
#include "host/link/snapshot.hpp"
#include "host/payload_members.hpp"
#include "host/state.hpp"
#include "shell/state.hpp"

#include <array>
#include <string>
#include <vector>

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

namespace {

std::vector<std::string> sidebar_labels(const framework::App& app) {
  // No labels yields an empty list, so the broadcast sends nothing.
  return app.state<shell::ShellState>()->sidebars.labels().value_or(std::vector<std::string>{});
}

// A collector answer counts only with "ok" the JSON true.
bool answer_ok(const nlohmann::json& answer) {
  // "ok": 1 or "ok": "true" does not count.
  const auto& ok = payload_member(answer, "ok");
  return ok.is_boolean() && ok.get<bool>();
}

// -1 unless the answer's "generation" is an integer that fits a signed 64-bit number.
std::int64_t answer_generation(const nlohmann::json& answer) {
  // A missing or fractional "generation" gives -1.
  return as_i64(payload_member(answer, "generation")).value_or(-1);
}

CredentialFailure failure_of(const CollectorError& error) {
  // Only the time-out flag survives; unavailable, status, bad body and 401 all become `failed`.
  return error.timed_out ? CredentialFailure::timed_out : CredentialFailure::failed;
}

} // namespace

nlohmann::json cred_set_body(const nlohmann::json& input) {
  // Non-object input, or a non-string "token", gives the empty token.
  const auto token_member = input.is_object() ? input.find("token") : input.end();
  const std::string token =
      input.is_object() && token_member != input.end() && token_member->is_string()
          ? token_member->get<std::string>()
          : std::string();
  nlohmann::json user = nullptr;
  if (input.is_object()) {
    if (const auto given = input.find("user"); given != input.end() && given->is_object()) {
      user = nlohmann::json::object();
      constexpr std::array<const char*, 5> kept{"uid", "user_uid", "username", "nickname",
                                                "isChangPwd"};
      for (const auto* name : kept) {
        if (const auto value = given->find(name);
            value != given->end() &&
            (value->is_boolean() || value->is_number() || value->is_string())) {
          user[name] = *value;
        }
      }
      // Traced: {"token":"t","user":{"uid":7,"role":"x","nickname":null}} gives the user
      // {"uid":7,"token":"t"}.
      user["token"] = token;
    }
  }
  // "user" stays null when the input has no object "user".
  return nlohmann::json{{"action", "set"}, {"token", token}, {"user", std::move(user)}};
}

void emit_auth_state(const framework::App& app, std::string_view state, std::int64_t generation,
                     std::optional<std::int64_t> previous_generation) {
  for (const auto& label : sidebar_labels(app)) {
    if (!app.window(label)) {
      continue;
    }
    nlohmann::json payload{{"state", state}, {"generation", generation}};
    if (previous_generation) {
      payload["previous_generation"] = *previous_generation;
    }
    (void)records::emit_host_event(app, label, "toolbar.authState", payload);
  }
}

async::Task<PushOutcome> push_credential(const framework::App& app, nlohmann::json input) {
  auto body = cred_set_body(input);
  const auto state = app.state<HostState>();
  // `body` is passed as a copy because its token and user are still needed for the store.
  auto call = ipc_call(*state, "/local/cred", body);
  const auto answer = co_await std::move(call);
  if (!answer) {
    // Unlike the clear path, a 401 here marks nothing.
    co_return std::unexpected(failure_of(answer.error()));
  }
  if (!answer_ok(*answer)) {
    co_return std::unexpected(CredentialFailure::failed);
  }
  const auto generation = answer_generation(*answer);
  // Always a string, since `cred_set_body` always sets it.
  auto token = body["token"].get<std::string>();
  // A refusal by the mirror is a failure and sends no broadcast.
  if (!state->credentials().store(std::move(token), std::move(body["user"]), generation)) {
    co_return std::unexpected(CredentialFailure::failed);
  }
  emit_auth_state(app, "authed", generation);
  co_return generation;
}

async::Task<ClearOutcome> clear_credential(const framework::App& app,
                                           std::optional<std::int64_t> expected_generation,
                                           nlohmann::json body) {
  const auto state = app.state<HostState>();
  auto call = ipc_call(*state, "/local/cred", std::move(body));
  const auto answer = co_await std::move(call);
  if (!answer) {
    // Only the clear path marks the collector unavailable on a 401.
    if (answer.error().kind == CollectorFailure::unauthorized) {
      state->link().mark_collector_unavailable();
    }
    co_return std::unexpected(failure_of(answer.error()));
  }
  if (!answer_ok(*answer)) {
    co_return std::unexpected(CredentialFailure::failed);
  }
  if (const auto& cleared = payload_member(*answer, "cleared");
      cleared.is_boolean() && !cleared.get<bool>()) {
    co_return std::nullopt;
  }
  // A login numbered after the generation to be cleared survives.
  if (expected_generation && state->credentials().generation() > *expected_generation) {
    co_return std::nullopt;
  }
  const auto generation = answer_generation(*answer);
  // Read before the revoke, so the broadcast carries both the old and the new generation.
  const auto previous = state->credentials().generation();
  revoke_credential(state->credentials(), state->streams(), generation);
  emit_auth_state(app, "expired", generation, previous);
  co_return generation;
}

bool repush_credential(const framework::App& app, nlohmann::json input, async::Runtime& runtime) {
  // Only success is reported; the failure kind is lost.
  return runtime.block_on(push_credential(app, std::move(input))).has_value();
}

} // namespace host
