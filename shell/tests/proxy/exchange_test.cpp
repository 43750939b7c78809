/*
 * Runs host::stream_proxied, and once host::build_proxy_request, against a LoopbackServer. The
 * fixture opens the memory page "sidebar-1" and invokes http_stream with a channel id, and the
 * handler keeps that invocation in `kept`. stream() then passes its channel, the cancel signal and
 * an inactivity limit to stream_proxied, blocking on the runtime. chunks() reads back what reached
 * the page's channel, and each test checks the StreamEnd or the error code. ABusyPage adds a byte
 * limit, a manual clock and a page that takes nothing, to check how the pump waits for room.
 */
#include "host/commands/http_exchange.hpp"
#include "host/commands/http_request_building.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "framework/page_link.hpp"
#include "loopback_server.hpp"
#include "memory_app.hpp"
#include "sync/clock.hpp"

namespace {

using namespace std::chrono_literals;
using framework::PageMessage;
using net_test::answer;
using net_test::Gate;
using net_test::LoopbackServer;
using net_test::Peer;
using net_test::ReceivedRequest;
using Chunks = std::vector<std::string>;

// Frames data as one HTTP/1.1 chunk: its size in lowercase hex, CRLF, the data, CRLF. For example,
// "three" becomes "5\r\nthree\r\n", and a 64 KiB piece gets the size "10000".
std::string chunk(std::string_view data) {
  char size[16];
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + std::string(data) + "\r\n";
}

// With no Content-Length, the body ends only at the zero-size chunk.
const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

// Waits for something another thread brings about; gives up after a limit so that a fault fails
// the test instead of hanging it.
bool eventually(const std::function<bool()>& condition) {
  // Polls every millisecond for at most 5 seconds.
  const auto give_up = std::chrono::steady_clock::now() + 5s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

framework::Builder keeping(std::optional<framework::Invocation>& kept) {
  framework::Builder builder;
  // Moves each invocation into `kept` and reports it handled, so a test can later take its
  // channel, page link or answer.
  builder.invoke_handler([&kept](const framework::App&, framework::Invocation& invocation) {
    kept.emplace(std::move(invocation));
    return true;
  });
  return builder;
}

net::Request get(std::string url) {
  net::Request request;
  request.url = std::move(url);
  return request;
}

class ProxyExchange : public testing::Test {
protected:
  ProxyExchange() {
    page.window("sidebar-1");
    // This invocation fills `kept` with the "__CHANNEL__:1" channel that stream() uses.
    page.backend.invoke("sidebar-1", "http_stream", {{"onChunk", "__CHANNEL__:1"}});
  }

  // What the page's channel received, message by message.
  Chunks chunks() const {
    Chunks received;
    for (const auto& message : page.backend.page_log("sidebar-1"))
      if (message.kind == PageMessage::Kind::channel)
        received.push_back(message.data);
    return received;
  }

  std::expected<host::StreamEnd, std::string> stream(std::string url,
                                                     std::chrono::milliseconds inactivity = 5s) {
    // value() assumes the kept invocation holds this channel.
    auto channel = kept->channel("__CHANNEL__:1").value();
    return runtime.block_on(
        host::stream_proxied(client, get(std::move(url)), channel, signal.receiver, inactivity));
  }

  framework_test::MemoryApp page{keeping(kept)};
  std::optional<framework::Invocation> kept;
  async::Runtime runtime;
  net::Client client = net::Client::create(runtime.executor()).value();
  async::CancelSignal signal = async::CancelSignal::make();
};

TEST_F(ProxyExchange, TheBuiltRequestReachesTheBackendWithTheClientsOwnFraming) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) { peer.send(answer(200, "")); });
  // The page's Host and framing headers (Transfer-Encoding, Content-Length, Connection, Upgrade)
  // must not reach the backend. The page's cookie is kept, and X-Tag shows that ordinary headers
  // pass through.
  host::ProxyParts parts{.method = "post",
                         .query = host::Json{{"a", "1 2"}},
                         .headers = host::Json{{"Cookie", "page=1"},
                                               {"Host", "evil.example"},
                                               {"Transfer-Encoding", "chunked"},
                                               {"Content-Length", "1"},
                                               {"Connection", "close"},
                                               {"Upgrade", "h2c"},
                                               {"X-Tag", "t"}},
                         .body_kind = "json",
                         .body = host::Json{{"k", "v"}}};
  auto request = host::build_proxy_request(server.url("/ai-api/x"), "/ai-api/x", parts, "tok", 5s);
  ASSERT_TRUE(request) << request.error();
  auto channel = kept->channel("__CHANNEL__:1").value();
  ASSERT_TRUE(runtime.block_on(
      host::stream_proxied(client, std::move(*request), channel, signal.receiver, 5s)));

  const auto received = server.requests();
  ASSERT_EQ(received.size(), 1u);
  // The method is upper-cased, and the query's space is encoded as '+'.
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/ai-api/x?a=1+2");
  EXPECT_EQ(received[0].body, R"({"k":"v"})");
  // The token goes as a separate user_token cookie. The client sets its own host, and
  // content-length 9 is the length of {"k":"v"}.
  EXPECT_THAT(
      received[0].headers,
      testing::UnorderedElementsAre(
          std::pair<std::string, std::string>("host", "127.0.0.1:" + std::to_string(server.port())),
          std::pair<std::string, std::string>("cookie", "page=1"),
          std::pair<std::string, std::string>("cookie", "user_token=tok"),
          std::pair<std::string, std::string>("x-tag", "t"),
          std::pair<std::string, std::string>("content-type", "application/json"),
          std::pair<std::string, std::string>("content-length", "9")));
}

TEST_F(ProxyExchange, PumpsEveryChunkToTheChannelInOrder) {
  LoopbackServer server([this](Peer& peer, const ReceivedRequest&) {
    // Each chunk is sent once the one before has reached the page, so none are merged.
    peer.send(chunked_head + chunk("one"));
    ASSERT_TRUE(eventually([&] { return chunks().size() == 1; }));
    peer.send(chunk(std::string("\x00\xff", 2)));
    ASSERT_TRUE(eventually([&] { return chunks().size() == 2; }));
    // The trailer after the zero chunk never reaches the page as a chunk.
    peer.send(chunk("three") + "0\r\nX-Trailer: t\r\n\r\n");
  });
  const auto end = stream(server.url("/ai-api/stream"));
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(end->status, 200);
  // A 2xx answer leaves refused_body empty.
  EXPECT_FALSE(end->refused_body);
  EXPECT_EQ(chunks(), (Chunks{"one", std::string("\x00\xff", 2), "three"}));
}

TEST_F(ProxyExchange, AnEmptySuccessSendsNoChunk) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    // Both 204 and an empty 200 succeed without sending any chunk.
    peer.send(request.target == "/no-content" ? "HTTP/1.1 204 No Content\r\n\r\n"
                                              : answer(200, ""));
  });
  for (const auto* path : {"/no-content", "/empty"}) {
    const auto end = stream(server.url(path));
    ASSERT_TRUE(end) << path << ": " << end.error();
    EXPECT_EQ(end->status, std::string_view(path) == "/empty" ? 200 : 204);
    EXPECT_FALSE(end->refused_body);
  }
  EXPECT_TRUE(chunks().empty());
}

TEST_F(ProxyExchange, ARefusedAnswerIsReadWholeWithoutAChunk) {
  std::string long_body;
  // 5000 two-byte GBK characters.
  for (int i = 0; i < 5000; ++i)
    long_body += "\xb4\xed"; // "错" in GBK
  LoopbackServer server([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/long")
      peer.send(answer(500, long_body, "Content-Type: text/plain; charset=GBK\r\n"));
    else
      peer.send(answer(404, ""));
  });
  const auto refused = stream(server.url("/long"));
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 500);
  ASSERT_TRUE(refused->refused_body);
  // A non-2xx body is read whole into refused_body and converted from its declared charset to
  // UTF-8. The 10000 GBK bytes therefore become 15000.
  EXPECT_EQ(refused->refused_body->size(), 5000u * 3);
  EXPECT_TRUE(refused->refused_body->starts_with("错错"));

  const auto empty = stream(server.url("/empty"));
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(empty->status, 404);
  // An empty refused answer still yields an empty string, not an absent one.
  EXPECT_EQ(empty->refused_body, "");
  EXPECT_TRUE(chunks().empty());
}

TEST_F(ProxyExchange, SilenceEndsTheStreamAtTheInactivityLimit) {
  // The gate keeps each server thread, and so its connection, open and silent until
  // release.open().
  Gate release;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/between-chunks")
      peer.send(chunked_head + chunk("one"));
    else if (request.target == "/in-refused-body")
      peer.send("HTTP/1.1 401 Unauthorized\r\nContent-Length: 100\r\n\r\nabc");
    release.wait();
  });
  // After the first chunk nothing more comes, so the 200ms limit ends the stream with an error,
  // and the chunk already sent stays on the page.
  const auto between_chunks = stream(server.url("/between-chunks"), 200ms);
  ASSERT_FALSE(between_chunks);
  EXPECT_EQ(between_chunks.error(), "stream_inactivity_timeout");
  EXPECT_EQ(chunks(), Chunks{"one"});

  // A refused body that never ends is given up as unreadable.
  const auto refused = stream(server.url("/in-refused-body"), 200ms);
  ASSERT_TRUE(refused) << refused.error();
  EXPECT_EQ(refused->status, 401);
  EXPECT_EQ(refused->refused_body, "");
  // Frees the server threads, which are still waiting on the gate.
  release.open();
}

TEST_F(ProxyExchange, AHeadLaterThanTheInactivityLimitStillStreams) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) {
    std::this_thread::sleep_for(600ms);
    peer.send(chunked_head + chunk("late") + "0\r\n\r\n");
  });
  // The head arrives at 600ms against a 200ms limit and the stream still succeeds, so the limit
  // does not count the wait for the head.
  const auto end = stream(server.url("/slow-to-answer"), 200ms);
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(end->status, 200);
  EXPECT_EQ(chunks(), Chunks{"late"});
}

TEST_F(ProxyExchange, ChunksWithinTheLimitAreNeverCutOff) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head);
    for (int i = 0; i < 6; ++i) {
      std::this_thread::sleep_for(100ms);
      peer.send(chunk("x"));
    }
    peer.send("0\r\n\r\n");
  });
  // Longer in all than the limit, each pause well within it.
  const auto end = stream(server.url("/steady"), 450ms);
  ASSERT_TRUE(end) << end.error();
  std::string joined;
  // Pieces are joined, because chunks sent in quick succession may reach the page merged.
  for (const auto& piece : chunks())
    joined += piece;
  EXPECT_EQ(joined, "xxxxxx");
}

TEST_F(ProxyExchange, ACancelBeforeTheHeadAborts) {
  Gate release;
  LoopbackServer server([&](Peer&, const ReceivedRequest& request) {
    if (request.target == "/fire")
      signal.sender.fire();
    else
      auto dropped = std::move(signal.sender);
    release.wait();
  });
  for (const auto* path : {"/fire", "/drop"}) {
    // A fresh signal for each path, since the sender was used or dropped in the round before.
    signal = async::CancelSignal::make();
    const auto end = stream(server.url(path));
    ASSERT_FALSE(end) << path;
    EXPECT_EQ(end.error(), "stream_aborted") << path;
  }
  EXPECT_TRUE(chunks().empty());
  release.open();
}

TEST_F(ProxyExchange, ACancelWhileChunksFlowAbortsAndKeepsWhatWasSent) {
  Gate release;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk("one"));
    ASSERT_TRUE(eventually([&] { return chunks().size() == 1; }));
    // The chunk has reached the page before the cancel, so it stays there.
    signal.sender.fire();
    release.wait();
  });
  const auto end = stream(server.url("/ai-api/stream"));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "stream_aborted");
  EXPECT_EQ(chunks(), Chunks{"one"});
  release.open();
}

TEST_F(ProxyExchange, AClosedPageEndsTheStreamAtTheNextChunk) {
  LoopbackServer server(
      [](Peer& peer, const ReceivedRequest&) { peer.send(chunked_head + chunk("one")); });
  auto channel = kept->channel("__CHANNEL__:1").value();
  // The page closes before streaming starts, so the first chunk has nowhere to go.
  page.backend.close_page("sidebar-1");
  const auto end = runtime.block_on(
      host::stream_proxied(client, get(server.url("/s")), channel, signal.receiver, 5s));
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "stream_channel_closed");
}

TEST_F(ProxyExchange, ClientFailuresAreTheTransportCodes) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/bad-chunk")
      peer.send(chunked_head + chunk("one") + "zz\r\n");
    peer.close();
  });
  const struct {
    std::string url;
    std::string code;
  } cases[] = {
      {"http://127.0.0.1:" + std::to_string(net_test::closed_port()) + "/x",
       "upstream_unavailable"},
      {server.url("/closed-before-head"), "transport"},
      {server.url("/bad-chunk"), "bad_response"},
  };
  for (const auto& c : cases) {
    const auto end = stream(c.url);
    ASSERT_FALSE(end) << c.url;
    EXPECT_EQ(end.error(), c.code) << c.url;
  }
}

// A page whose thread is busy: it takes nothing of what is sent to it until the test frees it.
class ABusyPage : public ProxyExchange {
protected:
  // 1 MiB may wait for the page before the pump stops reading.
  static constexpr std::size_t limit = 1 << 20;
  // What one piece of the body may add beyond the limit before the pump stops reading.
  static constexpr std::size_t one_piece = 64 * 1024 + 256;

  // The page is reloaded under these limits and http_stream invoked again, so `kept` holds a
  // channel of the reloaded page. The page is then set busy so it takes nothing.
  ABusyPage() {
    page.backend.set_page_limits({.waiting_bytes = limit, .stuck_after = 60s, .clock = &clock});
    page.backend.reload_page("sidebar-1");
    page.backend.invoke("sidebar-1", "http_stream", {{"onChunk", "__CHANNEL__:1"}});
    page.backend.set_page_busy("sidebar-1", true);
  }

  std::size_t waiting() const { return page.backend.waiting_bytes("sidebar-1"); }

  // A 200 answer of `mib` MiB that the backend sends in one go.
  static std::string long_body(int mib) {
    // mib × 16 chunks of 64 KiB make `mib` MiB. For example, 32 gives 512 chunks and 32 MiB.
    auto body = chunked_head;
    const auto piece = chunk(std::string(64 * 1024, 'x'));
    for (int i = 0; i < mib * 16; ++i)
      body += piece;
    return body + "0\r\n\r\n";
  }

  // Whether `condition` holds throughout `span`.
  static bool holds_for(std::chrono::milliseconds span, const std::function<bool()>& condition) {
    // Returns false as soon as the condition fails once.
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (!condition())
        return false;
      std::this_thread::sleep_for(1ms);
    }
    return condition();
  }

  concurrency::ManualClock clock;
};

TEST_F(ABusyPage, TheBodyWaitsInTheBackendWhileThePageIsBehindAndAllOfItArrivesAfter) {
  const auto body = long_body(32);
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) { peer.send(body); });
  // Far shorter than the page's busy spell: waiting for the page is no silence of the backend.
  // Long enough that a loaded machine's pauses between reads stay under it.
  auto streamed = std::async(std::launch::async, [&] { return stream(server.url("/long"), 1s); });
  // Once the limit is reached, the waiting bytes must stay under limit + one_piece for 2.5s, which
  // shows the pump stopped reading.
  ASSERT_TRUE(eventually([&] { return waiting() >= limit; }));
  // Read on, the body would be in the shell long before this ends.
  EXPECT_TRUE(holds_for(2500ms, [&] { return waiting() < limit + one_piece; }));
  // An answer resolved while the page is full must still reach the page once the page is free.
  auto answered = page.backend.invoke("sidebar-1", "later", {});
  kept->answer.resolve_text("\"late\"");

  page.backend.set_page_busy("sidebar-1", false);
  const auto end = streamed.get();
  ASSERT_TRUE(end) << end.error();
  // All 32 MiB arrive after the page frees. Waiting well past the 1s inactivity limit did not end
  // the stream.
  EXPECT_EQ(page.backend.channel_bytes("sidebar-1"), 32u << 20);
  EXPECT_LT(page.backend.most_waiting_bytes("sidebar-1"), limit + one_piece);
  ASSERT_EQ(answered.wait_for(5s), std::future_status::ready) << "an answer waits, never dropped";
  EXPECT_EQ(answered.get().json, "\"late\"");
}

TEST_F(ABusyPage, AStreamThatWaitsForItsPageLongKeepsOneWaiter) {
  const auto body = long_body(8);
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) { peer.send(body); });
  auto streamed = std::async(std::launch::async, [&] { return stream(server.url("/long"), 30s); });
  ASSERT_TRUE(eventually([&] { return waiting() >= limit; }));
  // The pump looks at its page again every second while it waits.
  EXPECT_TRUE(holds_for(3500ms, [&] { return page.backend.room_waiters("sidebar-1") <= 1; }));

  page.backend.set_page_busy("sidebar-1", false);
  const auto end = streamed.get();
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(page.backend.channel_bytes("sidebar-1"), 8u << 20);
}

// A page that takes a little now and then stays between half and full: the pump waits for it
// again and again, and still keeps one waiter.
TEST_F(ABusyPage, AStreamBehindAPageThatTakesSlowlyKeepsOneWaiter) {
  const auto body = long_body(8);
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) { peer.send(body); });
  auto streamed = std::async(std::launch::async, [&] { return stream(server.url("/long"), 30s); });
  const auto link = kept->page;
  const auto full = [&] { return link->room() == framework::PageRoom::full; };
  for (int spell = 0; spell < 4; ++spell) {
    // The pump has stopped for the page; then the page takes a piece, far from half of what
    // waits, and the pump reads on at its next look.
    ASSERT_TRUE(eventually(full)) << spell;
    ASSERT_TRUE(holds_for(200ms, full)) << spell;
    // Taking one piece leaves far more than half waiting. The loop checks that each stall leaves
    // the page full again, four times over, before the waiter count is read.
    link->taken(one_piece);
  }
  ASSERT_TRUE(eventually(full));
  ASSERT_TRUE(holds_for(200ms, full));
  EXPECT_LE(page.backend.room_waiters("sidebar-1"), 1u);

  page.backend.set_page_busy("sidebar-1", false);
  const auto end = streamed.get();
  ASSERT_TRUE(end) << end.error();
  EXPECT_EQ(page.backend.channel_bytes("sidebar-1"), 8u << 20);
}

// A stream that the page cancels while it waits for room leaves no waiter behind: events have the
// page's whole limit again, not only what lies below half of it.
TEST_F(ABusyPage, AStreamCancelledWhileItWaitsLeavesTheRoomToEvents) {
  const auto body = long_body(8);
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) { peer.send(body); });
  auto streamed = std::async(std::launch::async, [&] { return stream(server.url("/long"), 30s); });
  // Cancels exactly while the pump is the page's one waiter.
  ASSERT_TRUE(eventually([&] { return page.backend.room_waiters("sidebar-1") == 1; }));
  signal.sender.fire();
  const auto end = streamed.get();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "stream_aborted");

  const auto link = kept->page;
  // After limit/4 is taken, about three quarters of the limit plus at most one piece still waits.
  // With no waiter left, an event of limit/8 fits under the full limit.
  link->taken(limit / 4);
  ASSERT_GT(waiting(), limit / 2);
  EXPECT_EQ(page.backend.room_waiters("sidebar-1"), 0u);
  EXPECT_TRUE(link->push({PageMessage::Kind::event, 1, true, std::string(limit / 8, 'e')}))
      << "an event that fits below the limit";
}

TEST_F(ABusyPage, APageThatStaysStuckIsGoneAndItsStreamEndsAsCancelled) {
  const auto body = long_body(8);
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) { peer.send(body); });
  auto streamed = std::async(std::launch::async, [&] { return stream(server.url("/long")); });
  ASSERT_TRUE(eventually([&] { return waiting() >= limit; }));
  const auto link = kept->page;

  // Advancing the manual clock by stuck_after (60s) declares the busy page stuck. Its link closes,
  // and the stream ends as aborted, not as a failure of the backend.
  clock.advance(60s);
  const auto end = streamed.get();
  ASSERT_FALSE(end);
  EXPECT_EQ(end.error(), "stream_aborted");
  EXPECT_FALSE(link->open());
}

} // namespace
