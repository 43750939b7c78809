#include "host/commands/http_exchange.hpp"

#include <atomic>
#include <memory>
#include <optional>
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

enum class Interruption { cancelled, fell_silent };

async::Task<Interruption> interruption(async::CancelReceiver& cancel, async::Task<void> silence) {
  const auto first = co_await async::select(cancel.wait(), std::move(silence));
  co_return first.index() == 0 ? Interruption::cancelled : Interruption::fell_silent;
}

std::string interruption_code(Interruption why) {
  return why == Interruption::cancelled ? aborted : inactivity_timeout;
}

using LastPiece = std::atomic<async::Clock::time_point>;

// The last piece's time while the pump waits for its page: the backend is not read then, so its
// silence does not count.
constexpr auto waiting_for_page = async::Clock::time_point::max();

// How often a pump that waits for its page asks again, so that a page that stays stuck is found
// out even when nothing else is sent to it.
constexpr auto page_check_period = std::chrono::seconds(1);

// Ends once no piece has come for `inactivity`. One timer per quiet spell: a deadline armed for
// every piece costs the socket read a timer wait and its cancellation.
async::Task<void> silence_after(const LastPiece& last_piece, std::chrono::milliseconds inactivity) {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  for (;;) {
    const auto last = last_piece.load();
    if (last == waiting_for_page) {
      co_await async::sleep_until(async::deadline_after(inactivity));
      continue;
    }
    const auto quiet = duration_cast<milliseconds>(async::Clock::now() - last);
    if (quiet >= inactivity)
      co_return;
    co_await async::sleep_until(async::deadline_after(inactivity - quiet));
  }
}

// No time limit: a backend may think long before it answers, and the page keeps its own timers
// and aborts through the cancel signal.
async::Task<std::expected<net::Response, std::string>>
await_head(const net::Client& client, net::Request request, async::CancelReceiver& cancel) {
  auto first = co_await async::select(client.send(std::move(request)), cancel.wait());
  if (first.index() == 1)
    co_return std::unexpected(aborted);
  auto& response = std::get<0>(first);
  if (!response)
    co_return std::unexpected(proxy_error_code(response.error()));
  co_return std::move(*response);
}

// One stream's wait for room in its page, withdrawn when the stream stops waiting (it ends, or is
// cancelled), so that a stream that is gone holds no room.
struct RoomWait {
  RoomWait(const framework::Channel& channel, async::CancelSignal signal)
      : channel(channel), receiver(std::move(signal.receiver)),
        waiter(channel.when_room(
            [sender = std::make_shared<async::CancelSender>(std::move(signal.sender))] {
              sender->fire();
            })) {}
  ~RoomWait() { channel.forget_room_waiter(waiter); }
  RoomWait(const RoomWait&) = delete;
  RoomWait& operator=(const RoomWait&) = delete;

  const framework::Channel& channel;
  async::CancelReceiver receiver;
  std::uint64_t waiter;
};

// Waits until the page has room for more; false when it went away meanwhile (closed, or stuck
// for too long). One waiter per stream, kept across waits: the page keeps a waiter until it has
// taken half of what waits, which a page that takes slowly may not do for long.
async::Task<bool> room_in_page(const framework::Channel& channel,
                               std::optional<RoomWait>& room_wait) {
  for (;;) {
    switch (channel.room()) {
    case framework::PageRoom::room:
      co_return true;
    case framework::PageRoom::gone:
      co_return false;
    case framework::PageRoom::full:
      break;
    }
    if (!room_wait || room_wait->receiver.fired()) {
      room_wait.emplace(channel, async::CancelSignal::make());
    }
    co_await async::select(room_wait->receiver.wait(), async::sleep_for(page_check_period));
  }
}

// Holds one piece at a time; the body is never gathered. While the page is behind, the body is
// not read: it waits in the backend's connection, whose window then holds the backend back.
async::Task<std::expected<void, std::string>>
pump_body(net::Response& response, const framework::Channel& channel, LastPiece& last_piece) {
  std::optional<RoomWait> room_wait;
  for (;;) {
    // A page that is gone already shows at the next send.
    if (channel.room() == framework::PageRoom::full) {
      last_piece = waiting_for_page;
      const bool page_there = co_await room_in_page(channel, room_wait);
      last_piece = async::Clock::now();
      if (!page_there)
        co_return std::unexpected(aborted);
    }
    auto piece = co_await response.next_chunk();
    if (!piece)
      co_return std::unexpected(proxy_error_code(piece.error()));
    if (!*piece)
      co_return std::expected<void, std::string>{};
    last_piece = async::Clock::now();
    if (!channel.send(std::move(**piece)))
      co_return std::unexpected(std::string("stream_channel_closed"));
  }
}

async::Task<std::expected<void, std::string>>
pump_until_interrupted(net::Response& response, const framework::Channel& channel,
                       async::CancelReceiver& cancel, std::chrono::milliseconds inactivity) {
  LastPiece last_piece(async::Clock::now());
  auto pumped = pump_body(response, channel, last_piece);
  auto interrupted = interruption(cancel, silence_after(last_piece, inactivity));
  auto first = co_await async::select(std::move(pumped), std::move(interrupted));
  if (first.index() == 1)
    co_return std::unexpected(interruption_code(std::get<1>(first)));
  co_return std::move(std::get<0>(first));
}

// A body that fails or falls silent gives the empty text; one past the limit fails.
async::Task<std::expected<std::string, std::string>>
read_refused_body(net::Response& response, std::chrono::milliseconds inactivity,
                  std::size_t limit) {
  std::string bytes;
  for (;;) {
    auto piece = co_await response.next_chunk(async::deadline_after(inactivity));
    if (!piece)
      co_return std::string();
    if (!*piece)
      co_return response.decode_text(bytes);
    if ((*piece)->size() > limit - bytes.size())
      co_return std::unexpected(
          proxy_error_code({net::FailureKind::too_large, "refused body over its limit"}));
    bytes += **piece;
  }
}

} // namespace

async::Task<std::expected<StreamEnd, std::string>>
stream_proxied(net::Client client, net::Request request, framework::Channel channel,
               async::CancelReceiver& cancel, std::chrono::milliseconds inactivity,
               std::size_t refused_body_limit) {
  auto response = co_await await_head(client, std::move(request), cancel);
  if (!response)
    co_return std::unexpected(std::move(response.error()));
  StreamEnd end{.status = response->status()};
  if (!is_success(end.status)) {
    auto refused_body = co_await read_refused_body(*response, inactivity, refused_body_limit);
    if (!refused_body)
      co_return std::unexpected(std::move(refused_body.error()));
    end.refused_body = std::move(*refused_body);
    co_return end;
  }
  auto pumped = co_await pump_until_interrupted(*response, channel, cancel, inactivity);
  if (!pumped)
    co_return std::unexpected(std::move(pumped.error()));
  co_return end;
}

} // namespace host
