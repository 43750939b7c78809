/*
 * Runners turn a page invocation into a call to a command body. Each one builds CommandArgs, reads
 * its states and arguments, and stops at rejected_for_arguments if any of them failed. Only after
 * that check does it dereference the states, window or channel. Inline runners take the invocation
 * by reference. Task runners take the context, app and invocation by value, so these outlive the
 * caller across co_await.
 */
#include "host/commands/command_runners.hpp"

#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "framework/page_link.hpp"
#include "host/commands/command_args.hpp"
#include "host/commands/contract.hpp"
#include "host/commands/credential_commands.hpp"
#include "host/commands/http_commands.hpp"
#include "host/commands/local_chat_recent.hpp"
#include "host/commands/page_events.hpp"
#include "host/state.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"

namespace host {

using framework::App;
using framework::Invocation;
using framework::Json;

void answer_outcome(Invocation& invocation, const std::expected<void, std::string>& outcome) {
  // On success, the answer is resolved with a JSON null.
  if (outcome) {
    invocation.answer.resolve(nullptr);
  } else {
    invocation.answer.reject(outcome.error());
  }
}

bool rejected_for_arguments(Invocation& invocation, const CommandArgs& args) {
  if (!args.error()) {
    return false;
  }
  // The first recorded failure is the rejection text.
  invocation.answer.reject(*args.error());
  return true;
}

void run_host_info(const CommandContext&, const App&, Invocation& invocation) {
  invocation.answer.resolve(host_info());
}

void run_toolbar_emit(const CommandContext& context, const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  // Reads are recorded in this order, so if the page has no window and the envelope is also
  // missing, the window failure is the one reported.
  const auto window = args.window("window");
  const auto shell = args.state("shell", context.shell);
  const auto host = args.state("host", context.host);
  const auto options = args.state("options", context.options);
  const auto envelope = args.json("envelope");
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  // A call with no page object counts as not reloaded, even when options say the app restarted.
  const bool reloaded_page =
      invocation.page && (invocation.page->reloaded() || options->restarted);
  answer_outcome(invocation, toolbar_emit(*window, reloaded_page, app, context.runtime, *shell,
                                          *host, *options, envelope));
}

void run_http_stream_abort(const CommandContext& context, const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  const auto state = args.state("state", context.host);
  const auto stream_id = args.text("streamId");
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  // An unknown id is no error: the stream may have ended on its own.
  state->streams().cancel(stream_id);
  invocation.answer.resolve(nullptr);
}

async::Task<void> run_cred_set(CommandContext context, App app, Invocation invocation) {
  CommandArgs args(app, invocation);
  auto state = args.state("state", context.host);
  auto token = args.text("token");
  auto user = args.optional_json("user");
  if (rejected_for_arguments(invocation, args)) {
    co_return;
  }
  auto set = cred_set(app, std::move(state), std::move(token), std::move(user));
  const auto answer = co_await std::move(set);
  invocation.answer.resolve(answer);
}

async::Task<void> run_cred_clear(CommandContext context, App app, Invocation invocation) {
  CommandArgs args(app, invocation);
  auto state = args.state("state", context.host);
  if (rejected_for_arguments(invocation, args)) {
    co_return;
  }
  auto clear = cred_clear(app, std::move(state));
  const auto answer = co_await std::move(clear);
  invocation.answer.resolve(answer);
}

async::Task<void> run_local_chat_recent(CommandContext context, App app, Invocation invocation) {
  CommandArgs args(app, invocation);
  const auto state = args.state("state", context.host);
  auto account = args.json("account");
  auto peer = args.json("peer");
  auto days = args.optional_json("days");
  auto limit = args.optional_json("limit");
  if (rejected_for_arguments(invocation, args)) {
    co_return;
  }
  // The client is taken from the state before the await. The task then holds its own client for
  // the exchange.
  auto client = state->client();
  const auto answer = co_await local_chat_recent(
      std::move(client), std::move(account), std::move(peer), std::move(days), std::move(limit));
  invocation.answer.resolve(answer);
}

namespace {

// Answers a body that gives an answer object or an error text.
void answer_result(Invocation& invocation, const std::expected<Json, std::string>& result) {
  if (result) {
    invocation.answer.resolve(*result);
  } else {
    invocation.answer.reject(result.error());
  }
}

// The request parts that both proxy commands take, in their argument order.
ProxyParts gather_addressing(CommandArgs& args, std::string method) {
  // Query and headers are read after method and path, so a failure in method or path is the one
  // reported first.
  ProxyParts parts{.method = std::move(method)};
  parts.query = args.optional_json("query");
  parts.headers = args.optional_json("headers");
  return parts;
}

void gather_body(CommandArgs& args, ProxyParts& parts) {
  parts.body_kind = args.optional_text("bodyKind");
  parts.body = args.optional_json("body");
  parts.multipart = args.optional_json("multipart");
}

} // namespace

// The request is read, checked and built where the page's call arrives; the runtime's threads,
// which every request shares and whose time sets how many requests go through, carry only the
// exchange and the answer.
void run_http_request(const CommandContext& context, const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  const auto state = args.state("state", context.host);
  const auto options = args.state("options", context.options);
  auto method = args.text("method");
  const auto path = args.text("path");
  auto parts = gather_addressing(args, std::move(method));
  // The timeout is read between the addressing and the body. A bad timeout is therefore reported
  // ahead of any bad body field.
  const auto timeout_ms = args.optional_unsigned("timeoutMs");
  gather_body(args, parts);
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  // The proxy target can refuse the path, for example when there is no credential or no backend.
  // That refusal rejects the call before anything is spawned.
  auto target = proxy_target(*state, *options, path, parts.query);
  if (!target) {
    invocation.answer.reject(target.error());
    return;
  }
  auto request = build_proxy_request(std::move(target->url), target->normalised_path, parts,
                                     target->credential.token, request_timeout(timeout_ms));
  if (!request) {
    invocation.answer.reject(request.error());
    return;
  }
  // The answer moves into the spawned task, so this runner must not touch invocation.answer again.
  context.runtime.spawn(http_request(app, context.runtime, state->client(), std::move(*target),
                                     std::move(*request), std::move(invocation.answer),
                                     context.proxy_body_limit));
}

async::Task<void> run_http_stream(CommandContext context, App app, Invocation invocation) {
  CommandArgs args(app, invocation);
  const auto window = args.window("window");
  auto state = args.state("state", context.host);
  auto options = args.state("options", context.options);
  auto method = args.text("method");
  auto path = args.text("path");
  auto parts = gather_addressing(args, std::move(method));
  gather_body(args, parts);
  const auto inactivity_ms = args.optional_unsigned("inactivityTimeoutMs");
  auto request_id = args.optional_text("requestId");
  auto on_chunk = args.channel("onChunk");
  if (rejected_for_arguments(invocation, args)) {
    co_return;
  }
  // window, state, options and on_chunk are known to be set here, because a failure in any of them
  // has already rejected the call.
  HttpStreamArgs stream{.label = window->label(),
                        .path = std::move(path),
                        .parts = std::move(parts),
                        .inactivity_ms = inactivity_ms,
                        .request_id = std::move(request_id),
                        .on_chunk = std::move(*on_chunk),
                        .refused_body_limit = context.proxy_body_limit};
  // The stream's result is answered only after http_stream finishes. A failure becomes a rejection
  // with its text.
  auto result = co_await http_stream(app, context.runtime, std::move(state), std::move(options),
                                     std::move(stream));
  answer_result(invocation, result);
}

} // namespace host
