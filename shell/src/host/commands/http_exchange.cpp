#include "host/commands/http_exchange.hpp"

#include <utility>
#include <variant>

#include "host/commands/http_answer.hpp"

namespace host {

namespace {

const std::string aborted = "stream_aborted";
const std::string inactivity_timeout = "stream_inactivity_timeout";

bool is_success(std::uint16_t status) {
  return status >= 200 && status <= 299;
}

std::string stream_error_code(const net::Failure& failure) {
  return failure.kind == net::FailureKind::inactivity ? inactivity_timeout
                                                      : proxy_error_code(failure);
}

enum class Interruption { cancelled, fell_silent };

async::Task<Interruption> interruption(async::CancelReceiver& cancel,
                                       async::Clock::time_point deadline) {
  auto cancelled = cancel.wait();
  auto silent = async::sleep_until(deadline);
  const auto first = co_await async::select(std::move(cancelled), std::move(silent));
  co_return first.index() == 0 ? Interruption::cancelled : Interruption::fell_silent;
}

async::Task<std::expected<net::Response, std::string>>
await_head(const net::Client& client, net::Request request, async::CancelReceiver& cancel,
           std::chrono::milliseconds inactivity) {
  auto head = client.send(std::move(request));
  auto interrupted = interruption(cancel, async::deadline_after(inactivity));
  auto first = co_await async::select(std::move(head), std::move(interrupted));
  if (first.index() == 1)
    co_return std::unexpected(std::get<1>(first) == Interruption::cancelled ? aborted
                                                                            : inactivity_timeout);
  auto& response = std::get<0>(first);
  if (!response)
    co_return std::unexpected(proxy_error_code(response.error()));
  co_return std::move(*response);
}

// Holds one chunk at a time; the body is never gathered.
async::Task<std::expected<void, std::string>> pump_body(net::Response& response,
                                                        const framework::Channel& channel,
                                                        std::chrono::milliseconds inactivity) {
  for (;;) {
    auto piece = co_await response.next_chunk(async::deadline_after(inactivity));
    if (!piece)
      co_return std::unexpected(stream_error_code(piece.error()));
    if (!*piece)
      co_return std::expected<void, std::string>{};
    if (!channel.send(std::move(**piece)))
      co_return std::unexpected(std::string("stream_channel_closed"));
  }
}

async::Task<std::expected<void, std::string>>
pump_until_cancelled(net::Response& response, const framework::Channel& channel,
                     async::CancelReceiver& cancel, std::chrono::milliseconds inactivity) {
  auto pumped = pump_body(response, channel, inactivity);
  auto cancelled = cancel.wait();
  auto first = co_await async::select(std::move(pumped), std::move(cancelled));
  if (first.index() == 1)
    co_return std::unexpected(aborted);
  co_return std::move(std::get<0>(first));
}

// A body that fails or falls silent gives the empty text.
async::Task<std::string> read_refused_body(net::Response& response,
                                           std::chrono::milliseconds inactivity) {
  std::string bytes;
  for (;;) {
    auto piece = co_await response.next_chunk(async::deadline_after(inactivity));
    if (!piece)
      co_return std::string();
    if (!*piece)
      co_return response.decode_text(bytes);
    bytes += **piece;
  }
}

} // namespace

async::Task<std::expected<ProxyAnswer, std::string>> fetch_proxied(net::Client client,
                                                                   net::Request request) {
  auto response = co_await client.send(std::move(request));
  if (!response)
    co_return std::unexpected(proxy_error_code(response.error()));
  auto body = co_await response->read_text();
  if (!body)
    co_return std::unexpected(proxy_error_code(body.error()));
  co_return ProxyAnswer{response->status(), std::move(*body)};
}

async::Task<std::expected<StreamEnd, std::string>>
stream_proxied(net::Client client, net::Request request, framework::Channel channel,
               async::CancelReceiver& cancel, std::chrono::milliseconds inactivity) {
  auto response = co_await await_head(client, std::move(request), cancel, inactivity);
  if (!response)
    co_return std::unexpected(std::move(response.error()));
  StreamEnd end{.status = response->status()};
  if (!is_success(end.status)) {
    end.refused_body = co_await read_refused_body(*response, inactivity);
    co_return end;
  }
  auto pumped = co_await pump_until_cancelled(*response, channel, cancel, inactivity);
  if (!pumped)
    co_return std::unexpected(std::move(pumped.error()));
  co_return end;
}

} // namespace host
