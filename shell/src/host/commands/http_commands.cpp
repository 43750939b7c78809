/*
 * Runs the page's proxied calls to the backend. `proxy_target` checks the path, captures the
 * credential snapshot once and joins the backend origin to the normalised path; later steps read
 * the token and generation from that snapshot, not from the state. `http_request` sends an already
 * built request and resolves the page's answer with the whole body. `http_stream` registers a
 * cancel sender under a stream id, builds and streams the request, then removes its own
 * registration. A 401 that `is_auth_expired` accepts starts the credential's expiry without
 * changing the answer.
 */
#include "host/commands/http_commands.hpp"

#include <atomic>
#include <utility>

#include <nlohmann/json.hpp>

#include "host/commands/credential_commands.hpp"
#include "host/commands/http_answer.hpp"
#include "host/commands/http_exchange.hpp"
#include "host/commands/http_path.hpp"
#include "text/text.hpp"

namespace host {

namespace {

using Json = nlohmann::json;

// The answer is the same whether or not the expiry starts; the clear runs on its own.
void expire_if_refused(const framework::App& app, async::Runtime& runtime,
                       const ProxyTarget& target, std::uint16_t status,
                       std::string_view body_text) {
  // Token and generation come from the snapshot taken when the target was settled, so a login
  // replaced since then is reported with the old values.
  if (is_auth_expired(target.normalised_path, target.carried, status, body_text))
    expire_captured_credential(app, runtime, target.credential.token, target.credential.generation);
}

// Shared by every stream; `fetch_add` hands each caller a distinct number from 1 up, so generated
// ids run s-1, s-2 and so on.
std::atomic<std::uint64_t> next_stream_number = 1;

std::string settle_stream_id(const std::optional<std::string>& request_id) {
  // An id of only white space counts as absent. A given id is kept as written, untrimmed.
  if (request_id && !text::trim_white_space(*request_id).empty())
    return *request_id;
  return "s-" + std::to_string(next_stream_number.fetch_add(1));
}

// The request is built inside the task, so a build failure comes back as the stream's failure text
// after the stream is already registered.
async::Task<std::expected<StreamEnd, std::string>> build_and_stream(net::Client client,
                                                                    ProxyTarget target,
                                                                    const HttpStreamArgs& args,
                                                                    async::CancelReceiver& cancel) {
  auto request = build_proxy_request(std::move(target.url), target.normalised_path, args.parts,
                                     target.credential.token, std::nullopt);
  if (!request)
    co_return std::unexpected(std::move(request.error()));
  co_return co_await stream_proxied(std::move(client), std::move(*request), args.on_chunk, cancel,
                                    stream_inactivity(args.inactivity_ms), args.refused_body_limit);
}

} // namespace

std::expected<ProxyTarget, std::string> proxy_target(HostState& state,
                                                     const shell::Options& options,
                                                     std::string_view path,
                                                     const std::optional<Json>& query) {
  auto normalised = check_proxy_path(path);
  if (!normalised)
    return std::unexpected(std::move(normalised.error()));
  // The snapshot is taken here, once, so the URL, the carried test and the answer's generation all
  // agree on one login.
  ProxyTarget target{.normalised_path = std::move(*normalised),
                     .credential = state.credentials().capture()};
  const auto origin = backend_origin(options);
  target.url.reserve(origin.size() + target.normalised_path.size());
  target.url.append(origin).append(target.normalised_path);
  // Records whether the token actually goes with this path and query, which later decides whether
  // a 401 can mean expiry.
  target.carried = credential_carried(target.credential.token, target.normalised_path, query);
  return target;
}

async::Task<void> http_request(framework::App app, async::Runtime& runtime, net::Client client,
                               ProxyTarget target, net::Request request, framework::Answer answer,
                               std::size_t body_limit) {
  auto response = co_await client.send(std::move(request));
  // A transport failure rejects with its bare code and skips the expiry check, since the backend
  // never answered.
  if (!response) {
    answer.reject(proxy_error_code(response.error()));
    co_return;
  }
  const auto body_text = co_await response->read_text(body_limit);
  if (!body_text) {
    answer.reject(proxy_error_code(body_text.error()));
    co_return;
  }
  // Runs before the answer resolves but only starts the clear, which runs on its own.
  expire_if_refused(app, runtime, target, response->status(), *body_text);
  answer.resolve_text(answer_text(target.credential.generation, response->status(), *body_text));
}

async::Task<std::expected<Json, std::string>>
http_stream(framework::App app, async::Runtime& runtime, std::shared_ptr<HostState> state,
            std::shared_ptr<const shell::Options> options, HttpStreamArgs args) {
  auto target = proxy_target(*state, *options, args.path, args.parts.query);
  if (!target)
    co_return std::unexpected(std::move(target.error()));
  const auto stream_id = settle_stream_id(args.request_id);
  // Kept apart from `target`, whose URL the build moves out of its own copy.
  const auto generation = target->credential.generation;
  auto signal = async::CancelSignal::make();
  const auto registration =
      state->streams().add(stream_id, StreamEntry{.label = args.label,
                                                  .cancel = std::move(signal.sender),
                                                  .generation = generation});

  auto client = state->client();
  // `*target` is copied into the task because it is needed again below for the expiry check.
  auto end = co_await build_and_stream(std::move(client), *target, args, signal.receiver);
  // A later stream under the same id keeps its entry.
  state->streams().finish(stream_id, registration);
  if (!end)
    co_return std::unexpected(std::move(end.error()));

  Json answer{{"generation", generation}, {"status", end->status}, {"streamId", stream_id}};
  // Only a status outside 200..299 carries a refused body. For it the expiry check runs, and the
  // clipped text reaches the page as "detail".
  if (end->refused_body) {
    expire_if_refused(app, runtime, *target, end->status, *end->refused_body);
    answer["detail"] = clip_detail(*end->refused_body);
  }
  co_return answer;
}

} // namespace host
