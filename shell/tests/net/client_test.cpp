/*
 * Runs the HTTP client against a loopback server that records each request it receives and answers
 * through a handler given per test. The ClientTest fixture supplies a runtime, a client and fetch.
 * get builds a request for a URL with an optional timeout, and answer formats a whole response.
 * The checks cover the headers and framing the client writes, connection reuse and closing, body
 * limits and decoding, failure classes, chunk streaming with idle deadlines, and cancellation.
 * Some checks look at the process's own sockets under /proc to see which connections remain open.
 */
#include "loopback_server.hpp"
#include "net_test_support.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using net::FailureKind;
using net_test::answer;
using net_test::ClientTest;
using net_test::Gate;
using net_test::get;
using net_test::LoopbackServer;
using net_test::Peer;
using net_test::ReceivedRequest;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Frames one chunk of chunked encoding as hex size, CRLF, data, CRLF. For example, "three" gives
// "5\r\nthree\r\n", and an empty piece gives the terminator "0\r\n\r\n".
std::string chunk(std::string_view data) {
  char size[16];
  // 16 bytes hold any size_t in hex plus the terminating NUL.
  std::snprintf(size, sizeof size, "%zx", data.size());
  return std::string(size) + "\r\n" + std::string(data) + "\r\n";
}

// Has no Content-Length, so the body's end is known only from the chunk framing.
const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";

TEST_F(ClientTest, KeepsOneConnectionAliveAndSendsOnlyTheGivenHeaders) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    peer.send(
        answer(200, "{\"path\":\"" + request.target + "\"}", "Content-Type: application/json\r\n"));
  });
  auto post = get(server.url("/local/cred"));
  post.method = "POST";
  ASSERT_TRUE(post.headers.append("X-IPC-Token", "tok"));
  ASSERT_TRUE(post.headers.append("Content-Type", "application/json"));
  post.body = "{}";

  const auto first = fetch(std::move(post));
  const auto second = fetch(get(server.url("/local/state")));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "{\"path\":\"/local/cred\"}");
  EXPECT_EQ(second->body, "{\"path\":\"/local/state\"}");
  // The second exchange reused the first one's connection.
  EXPECT_EQ(server.connections(), 1);

  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  const auto host = "127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(requests[0].method, "POST");
  // Expects lower-cased names in sending order: host first, then the caller's headers, and
  // content-length last, computed from the 2-byte body.
  EXPECT_EQ(requests[0].headers, (Headers{{"host", host},
                                          {"x-ipc-token", "tok"},
                                          {"content-type", "application/json"},
                                          {"content-length", "2"}}));
  EXPECT_EQ(requests[0].body, "{}");
  EXPECT_EQ(requests[1].method, "GET");
  // A bodiless GET gets only host, with no content-length.
  EXPECT_EQ(requests[1].headers, (Headers{{"host", host}}));
}

// The sockets of this process connected to `port`.
std::vector<int> sockets_to(std::uint16_t port) {
  std::vector<int> found;
  // Each entry names one open descriptor by number. getpeername fails on anything that is not a
  // connected socket, so those are skipped.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::stoi(entry.path().filename().string());
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Only IPv4 peers match, which is enough for the loopback server.
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0 &&
        peer.sin_family == AF_INET && ntohs(peer.sin_port) == port) {
      found.push_back(fd);
    }
  }
  return found;
}

// For every socket of this process connected to `port`: whether it is closed on exec.
std::vector<bool> close_on_exec_of_sockets_to(std::uint16_t port) {
  std::vector<bool> flags;
  for (const int fd : sockets_to(port)) {
    // FD_CLOEXEC decides whether the descriptor survives an exec into a child process.
    flags.push_back((::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0);
  }
  return flags;
}

TEST_F(ClientTest, ItsConnectionsAreNotInheritedByChildProcesses) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) { peer.send(answer(200, "")); });
  ASSERT_TRUE(fetch(get(server.url("/local/state"))));
  // Exactly one socket to the server remains after the fetch: the kept-alive connection. It must
  // carry the flag.
  EXPECT_THAT(close_on_exec_of_sockets_to(server.port()), testing::ElementsAre(true));
}

// An idle connection that its peer closed (a collector restarted on another port, a backend
// restarted) is dropped whichever origin is used next, not kept until its own is used again.
TEST_F(ClientTest, DropsIdleConnectionsThatTheirPeersClosedOnEveryOrigin) {
  const auto answer_and_close = [](Peer& peer, const ReceivedRequest&) {
    peer.send(answer(200, "bye"));
    peer.close();
  };
  LoopbackServer old_collector(answer_and_close);
  LoopbackServer old_backend(answer_and_close);
  LoopbackServer current([](Peer& peer, const ReceivedRequest&) { peer.send(answer(200, "")); });
  // Each old server closes right after answering, leaving one idle client socket whose peer has
  // gone.
  for (const auto* server : {&old_collector, &old_backend}) {
    ASSERT_TRUE(fetch(get(server->url("/local/state"))));
    const auto idle = sockets_to(server->port());
    ASSERT_EQ(idle.size(), 1u) << "kept for another exchange";
    // Until the peer's end has reached this side.
    pollfd closed{idle.front(), POLLIN, 0};
    // POLLIN becomes ready once the peer's close is readable here. The 5 s bound keeps a missing
    // close from hanging the run.
    ASSERT_EQ(::poll(&closed, 1, 5000), 1);
  }

  // A request to a third origin must clear both dead idle connections, not only those of its own
  // origin.
  ASSERT_TRUE(fetch(get(current.url("/local/state"))));
  EXPECT_THAT(sockets_to(old_collector.port()), testing::IsEmpty());
  EXPECT_THAT(sockets_to(old_backend.port()), testing::IsEmpty());
}

TEST_F(ClientTest, ABodyLongerThanTheReadersLimitFailsAsTooLarge) {
  // Chunked: no length is announced, the reader counts what arrives.
  const std::string body(200000, 'x');
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk(body.substr(0, 100000)) + chunk(body.substr(100000)) +
              chunk(""));
  });
  // The second argument is the reader's byte limit. A limit equal to the body passes, and one byte
  // less must fail.
  const auto whole = fetch(get(server.url("/x")), body.size());
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->body, body);
  const auto cut = fetch(get(server.url("/x")), body.size() - 1);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind, FailureKind::too_large);
}

TEST_F(ClientTest, WritesItsOwnFramingAndRepeatsHeadersInOrder) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) { peer.send(answer(200, "")); });
  auto request = get(server.url("/api/x"));
  request.method = "PUT";
  // The caller's Host, Content-Length, Transfer-Encoding and Connection are dropped in favour of
  // the client's own host and a content-length of 3. Both cookie headers are kept in order, with
  // their names lower-cased.
  for (const auto& [name, value] : Headers{{"Cookie", "a=1"},
                                           {"Host", "evil.example"},
                                           {"Content-Length", "99"},
                                           {"Transfer-Encoding", "chunked"},
                                           {"Connection", "close"},
                                           {"cookie", "user_token=t"}})
    ASSERT_TRUE(request.headers.append(name, value));
  request.body = "abc";
  ASSERT_TRUE(fetch(std::move(request)));
  EXPECT_EQ(server.requests().at(0).headers,
            (Headers{{"host", "127.0.0.1:" + std::to_string(server.port())},
                     {"cookie", "a=1"},
                     {"cookie", "user_token=t"},
                     {"content-length", "3"}}));
  EXPECT_EQ(server.requests().at(0).body, "abc");
}

TEST_F(ClientTest, BuildsTheRequestTargetFromTheUrlAndTheQuery) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest&) { peer.send(answer(204, "")); });
  const struct {
    std::string path;
    net::Pairs query;
    std::string target;
  } cases[] = {
      {"/p", {}, "/p"},
      {"", {}, "/"},
      {"/p", {{"a", "x"}, {"b", "1"}, {"d", "true"}}, "/p?a=x&b=1&d=true"},
      {"/p?x=1", {{"a", "b c"}}, "/p?x=1&a=b+c"},
      {"/p?", {{"a", "1"}}, "/p?a=1"},
      {"?q", {}, "/?q"},
      {"/a b/\xE4\xB8\xAD\r\n\"<>", {}, "/a%20b/%E4%B8%AD%0D%0A%22%3C%3E"},
      {"/%2e%2e/x#frag", {{"k", "v"}}, "/%2e%2e/x?k=v"},
  };
  // The cases expect the following: an empty path becomes "/". Query pairs are joined with & after
  // any query already in the path, and a trailing "?" is not doubled. A space in a query value
  // becomes +. Bytes outside the allowed path set are percent-encoded while existing escapes stay.
  // A fragment is dropped.
  for (const auto& c : cases) {
    auto request = get(server.url(c.path));
    request.query = c.query;
    ASSERT_TRUE(fetch(std::move(request))) << c.path;
    EXPECT_EQ(server.requests().back().target, c.target) << c.path;
  }
}

TEST_F(ClientTest, AnswersRedirectsAndErrorStatusesWithoutFollowing) {
  LoopbackServer server([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/moved")
      peer.send(answer(302, "", "Location: /elsewhere\r\n"));
    else
      peer.send(answer(500, "{\"error\":1}"));
  });
  // The 302 is handed back as the result; the total of 2 requests shows Location was never
  // fetched.
  const auto moved = fetch(get(server.url("/moved")));
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->status, 302);
  const auto failed = fetch(get(server.url("/fail")));
  ASSERT_TRUE(failed);
  EXPECT_EQ(failed->status, 500);
  EXPECT_EQ(failed->body, "{\"error\":1}");
  EXPECT_EQ(server.requests().size(), 2u);
}

TEST_F(ClientTest, SkipsInformationalHeadsAndEndsBodilessAnswersAtTheHead) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    // The HEAD answer announces 5 bytes but sends none, and the client must not wait for them.
    if (request.method == "HEAD")
      peer.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n");
    else if (request.target == "/continue")
      peer.send("HTTP/1.1 100 Continue\r\n\r\n" + answer(200, "after"));
    else
      peer.send("HTTP/1.1 204 No Content\r\n\r\n");
  });
  auto head = get(server.url("/"));
  head.method = "HEAD";
  const auto headed = fetch(std::move(head));
  const auto empty = fetch(get(server.url("/empty")));
  const auto continued = fetch(get(server.url("/continue")));
  ASSERT_TRUE(headed && empty && continued);
  EXPECT_EQ(headed->status, 200);
  EXPECT_EQ(headed->body, "");
  EXPECT_EQ(empty->status, 204);
  EXPECT_EQ(continued->status, 200);
  EXPECT_EQ(continued->body, "after");
  // All three exchanges share one connection, which works only if each answer ended exactly where
  // expected and left no stray bytes.
  EXPECT_EQ(server.connections(), 1);
}

TEST_F(ClientTest, DecodesBodiesByByteOrderMarkThenCharset) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/gbk")
      peer.send(answer(200, "\xD6\xD0", "Content-Type: text/plain; charset=gbk\r\n"));
    else if (request.target == "/quoted")
      peer.send(answer(200, "\xD6\xD0", "Content-Type: text/html; charset=\"GB18030\"\r\n"));
    else if (request.target == "/bom")
      peer.send(answer(200, "\xEF\xBB\xBF{}", "Content-Type: application/json; charset=gbk\r\n"));
    else
      peer.send(answer(200, "\xE4\xB8\xAD\xFF"));
  });
  const struct {
    std::string path;
    std::string text;
  } cases[] = {
      {"/gbk", "\xE4\xB8\xAD"},
      {"/quoted", "\xE4\xB8\xAD"},
      {"/bom", "{}"},
      {"/none", "\xE4\xB8\xAD\xEF\xBF\xBD"},
  };
  // The cases expect the following: a declared charset converts the body, and a quoted charset
  // value is unquoted. A leading byte-order mark wins over a declared charset and is stripped.
  // With no charset, the body is read as UTF-8 and an invalid byte is replaced.
  for (const auto& c : cases) {
    const auto fetched = fetch(get(server.url(c.path)));
    ASSERT_TRUE(fetched) << c.path;
    EXPECT_EQ(fetched->body, c.text) << c.path;
  }
}

TEST_F(ClientTest, ClassifiesFailures) {
  LoopbackServer server([](Peer& peer, const ReceivedRequest& request) {
    // Handlers that return early leave the connection open with nothing more sent, so only the
    // client's timeout can end those exchanges. The others close after their reply.
    if (request.target == "/stall")
      return; // the request is read, never answered
    if (request.target == "/stall-in-body")
      return peer.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    if (request.target == "/bad-chunk")
      peer.send(chunked_head + "zz\r\nabc\r\n0\r\n\r\n");
    else if (request.target == "/short-body")
      peer.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
    else if (request.target == "/garbage")
      peer.send("NOT HTTP\r\n\r\n");
    peer.close();
  });
  // A port nothing listens on, giving the connect failure.
  const auto closed = "http://127.0.0.1:" + std::to_string(net_test::closed_port());
  // The expected kinds are set out per case. A 0 ms timeout counts as timeout. A bad chunk size or
  // a body cut short counts as body. A close before any head, a line that is not a status line, a
  // malformed URL, a non-http scheme and user info in the URL all count as other.
  const struct {
    std::string url;
    std::chrono::milliseconds timeout;
    FailureKind kind;
  } cases[] = {
      {server.url("/stall"), 200ms, FailureKind::timeout},
      {server.url("/stall-in-body"), 200ms, FailureKind::timeout},
      {server.url("/never-sent"), 0ms, FailureKind::timeout},
      {closed + "/x", 5s, FailureKind::connect},
      {server.url("/bad-chunk"), 5s, FailureKind::body},
      {server.url("/short-body"), 5s, FailureKind::body},
      {server.url("/closed-before-head"), 5s, FailureKind::other},
      {server.url("/garbage"), 5s, FailureKind::other},
      {"http://[", 5s, FailureKind::other},
      {"ftp://127.0.0.1/x", 5s, FailureKind::other},
      {"http://user@127.0.0.1/x", 5s, FailureKind::other},
  };
  for (const auto& c : cases) {
    const auto fetched = fetch(get(c.url, c.timeout));
    ASSERT_FALSE(fetched) << c.url;
    EXPECT_EQ(fetched.error().kind, c.kind) << c.url << ": " << fetched.error().detail;
  }
  // The 0 ms case must expire before its request is written at all.
  for (const auto& request : server.requests())
    EXPECT_NE(request.target, "/never-sent");
}

TEST_F(ClientTest, NeverReusesAConnectionWhoseExchangeTimedOut) {
  Gate timed_out;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/slow") {
      // Holds the answer back until the client has given up, so a reused connection would hand
      // "late" to the next request.
      timed_out.wait();
      peer.send(answer(200, "late"));
    } else {
      peer.send(answer(200, "fresh"));
    }
  });
  const auto slow = fetch(get(server.url("/slow"), 100ms));
  ASSERT_FALSE(slow);
  EXPECT_EQ(slow.error().kind, FailureKind::timeout);
  timed_out.open();
  const auto next = fetch(get(server.url("/next")));
  ASSERT_TRUE(next);
  EXPECT_EQ(next->body, "fresh");
  // The count of two connections shows the timed-out connection was discarded, not reused.
  EXPECT_EQ(server.connections(), 2);
}

// Reads a streamed response piece by piece. next_chunk yields an error, an empty value at the end,
// or a piece. After the n-th piece it opens the n-th gate, so the server sends the next chunk;
// pieces beyond the gate list open nothing.
async::Task<std::vector<std::string>> read_chunks(net::Client client, net::Request request,
                                                  std::vector<Gate*> after_each) {
  std::vector<std::string> chunks;
  auto response = co_await client.send(std::move(request));
  if (!response)
    co_return chunks;
  for (;;) {
    auto piece = co_await response->next_chunk();
    if (!piece || !*piece)
      co_return chunks;
    chunks.push_back(**piece);
    // After the first piece, size is 1, so index size - 1 picks gate 0.
    if (chunks.size() <= after_each.size())
      after_each[chunks.size() - 1]->open();
  }
}

TEST_F(ClientTest, DeliversEachChunkAsTheServerSendsItAndSkipsTrailers) {
  Gate got_first, got_second;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk("one"));
    // The next chunk is only sent once the client has handed on the one before.
    got_first.wait();
    peer.send(chunk("two"));
    got_second.wait();
    peer.send(chunk("three") + "0\r\nX-Trailer: t\r\n\r\n");
  });
  // No timeout is given, since the server pauses between chunks until the gates open.
  const auto chunks = runtime.block_on(
      read_chunks(client, get(server.url("/stream"), std::nullopt), {&got_first, &got_second}));
  // The trailer after the zero chunk must not appear as data.
  EXPECT_EQ(chunks, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(server.connections(), 1);
}

// Like read_chunks, but each wait for a piece has a deadline idle_limit ahead. An inactivity
// failure is recorded as "inactivity" and any other failure as "failure"; either one ends the
// read.
async::Task<std::vector<std::string>> read_until_idle(net::Client client, net::Request request,
                                                      async::Clock::duration idle_limit) {
  std::vector<std::string> outcomes;
  auto response = co_await client.send(std::move(request));
  if (!response)
    co_return outcomes;
  for (;;) {
    auto piece = co_await response->next_chunk(async::Clock::now() + idle_limit);
    if (!piece) {
      outcomes.push_back(piece.error().kind == FailureKind::inactivity ? "inactivity" : "failure");
      co_return outcomes;
    }
    if (!*piece)
      co_return outcomes;
    outcomes.push_back(**piece);
  }
}

TEST_F(ClientTest, HandsOnChunksThatArrivedTogetherAsOnePiece) {
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk("one") + chunk("two") + chunk("three") + "0\r\n\r\n");
  });
  const auto chunks = runtime.block_on(read_chunks(client, get(server.url("/stream")), {}));
  // Chunks that arrive in one read come out joined as a single piece, not split at their framing.
  EXPECT_EQ(chunks, (std::vector<std::string>{"onetwothree"}));
}

TEST_F(ClientTest, EndsAStreamThatFallsSilentAtTheIdleDeadline) {
  Gate release;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk("one"));
    release.wait();
  });
  const auto outcomes =
      runtime.block_on(read_until_idle(client, get(server.url("/"), std::nullopt), 100ms));
  // Opened only after block_on returns, so the server stays silent past the 100 ms idle limit.
  release.open();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"one", "inactivity"}));
}

TEST_F(ClientTest, HandsOnAReceivedPieceEvenAfterTheIdleDeadline) {
  Gate release;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest&) {
    peer.send(chunked_head + chunk("one")); // one write: the piece arrives with the head
    release.wait();
  });
  const auto outcomes =
      runtime.block_on(read_until_idle(client, get(server.url("/"), std::nullopt), -1s));
  release.open();
  EXPECT_EQ(outcomes, (std::vector<std::string>{"one", "inactivity"}));
}

TEST_F(ClientTest, ACancelledExchangeEndsAtOnceAndItsConnectionIsClosed) {
  Gate received;
  LoopbackServer server([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target == "/hang")
      received.open();
    else
      peer.send(answer(200, "ok"));
  });
  auto signal = async::CancelSignal::make();
  // Fires only once the server holds the request, so the cancellation hits an exchange in
  // progress.
  std::thread aborter([&] {
    if (received.wait())
      signal.sender.fire();
  });
  const auto outcome = runtime.block_on(
      async::select(signal.receiver.wait(), client.send(get(server.url("/hang"), std::nullopt))));
  aborter.join();
  EXPECT_EQ(outcome.index(), 0u);
  const auto next = fetch(get(server.url("/next")));
  ASSERT_TRUE(next);
  // The next fetch needs a new connection, which shows the cancelled connection was closed, not
  // pooled.
  EXPECT_EQ(server.connections(), 2);
}

TEST_F(ClientTest, ProbesTcpPorts) {
  // The handler does nothing, and the recorded requests must stay empty: probing only connects.
  LoopbackServer server([](Peer&, const ReceivedRequest&) {});
  EXPECT_TRUE(runtime.block_on(net::probe_tcp("127.0.0.1", server.port(), 3s)));
  EXPECT_FALSE(runtime.block_on(net::probe_tcp("127.0.0.1", net_test::closed_port(), 3s)));
  // A host that does not parse as an address gives false.
  EXPECT_FALSE(runtime.block_on(net::probe_tcp("not an address", server.port(), 3s)));
  EXPECT_TRUE(server.requests().empty());
}

} // namespace
