/*
 * Page credential commands and the background credential sync. cred_set and cred_clear refuse
 * unless the collector snapshot is valid. They then push or clear through the credential events
 * and map each failure to a refusal code. expire_captured_credential passes two guards and then
 * spawns a clear with the reason "expired". The spawned sync chooses between clearing and pushing
 * by whether an expected generation was given, and discards the result.
 */
#include "host/commands/credential_commands.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "host/link/credential_events.hpp"

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

namespace {

nlohmann::json refusal(std::string_view error) {
  return {{"ok", false}, {"error", error}};
}

} // namespace

async::Task<nlohmann::json> cred_set(framework::App app, std::shared_ptr<HostState> state,
                                     std::string token, std::optional<nlohmann::json> user) {
  // A token of blanks is the collector's to judge.
  if (token.empty()) {
    // An empty token is refused before the collector is consulted.
    co_return refusal("bad_request");
  }
  // An invalid snapshot means the collector is unreachable, so nothing is sent.
  if (!state->link().collector_snapshot().valid) {
    co_return refusal("ipc_unavailable");
  }
  nlohmann::json record{{"action", "set"},
                        {"token", std::move(token)},
                        {"user", user ? std::move(*user) : nlohmann::json(nullptr)}};
  auto push = push_credential(app, std::move(record));
  const auto outcome = co_await std::move(push);
  if (!outcome) {
    // A timeout gives "timeout"; any other failure is reported as "unauthorized".
    co_return refusal(outcome.error() == CredentialFailure::timed_out ? "timeout" : "unauthorized");
  }
  co_return nlohmann::json{{"ok", true}, {"generation", *outcome}};
}

async::Task<nlohmann::json> cred_clear(framework::App app, std::shared_ptr<HostState> state) {
  if (!state->link().collector_snapshot().valid) {
    co_return refusal("ipc_unavailable");
  }
  // The generation read here is used twice: as the clear's expected generation and in its body.
  const auto expected = state->credentials().generation();
  auto clear = clear_credential(app, expected, clear_body(expected, "logout"));
  const auto outcome = co_await std::move(clear);
  if (!outcome) {
    co_return refusal(outcome.error() == CredentialFailure::timed_out ? "timeout"
                                                                      : "ipc_unreachable");
  }
  // An empty inner value means the clear went through but nothing was cleared. It is still
  // answered as ok.
  if (!*outcome) {
    co_return nlohmann::json{{"ok", true}, {"cleared", false}};
  }
  co_return nlohmann::json{{"ok", true}, {"cleared", true}, {"generation", **outcome}};
}

async::Task<void> cred_sync_task(framework::App app, nlohmann::json body,
                                 std::optional<std::int64_t> expected_generation) {
  // A given generation selects a clear, and no generation selects a push of the body as it stands.
  if (expected_generation) {
    auto clear = clear_credential(app, expected_generation, std::move(body));
    (void)co_await std::move(clear);
  } else {
    auto push = push_credential(app, std::move(body));
    (void)co_await std::move(push);
  }
}

void start_cred_sync(const framework::App& app, async::Runtime& runtime, nlohmann::json body,
                     std::optional<std::int64_t> expected_generation) {
  // The task is spawned and not awaited, so its outcome never reaches the caller.
  runtime.spawn(cred_sync_task(app, std::move(body), expected_generation));
}

nlohmann::json clear_body(std::int64_t expected_generation, std::string_view reason) {
  // For example, clear_body(7, "logout") gives
  // {"action":"clear","expected_generation":7,"reason":"logout"}.
  return {{"action", "clear"}, {"expected_generation", expected_generation}, {"reason", reason}};
}

void expire_captured_credential(const framework::App& app, async::Runtime& runtime,
                                std::string_view token, std::int64_t generation) {
  const auto state = app.state<HostState>();
  // A newer login or an earlier clear has replaced the captured credential.
  if (!state->credentials().matches(token, generation)) {
    return;
  }
  // However many requests the backend rejects, one generation expires once.
  if (!state->credentials().claim_expiry(generation)) {
    return;
  }
  // The expired generation is both the body's expected generation and the clear's guard.
  start_cred_sync(app, runtime, clear_body(generation, "expired"), generation);
}

} // namespace host
