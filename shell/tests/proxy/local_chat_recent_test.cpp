/*
 * Tests the local_chat_recent command, which reads a descriptor file holding a port and a token
 * and sends a GET to a collector on loopback, then turns the collector's JSON into the page's
 * answer. The fixture runs the dispatcher on the in-memory framework and writes a descriptor that
 * points at a LoopbackServer. The server answers on its own thread, so each test swaps its
 * responder under a mutex. The tests cover argument checking and clamping, missing or unusable
 * descriptors, collector failures mapped to page errors, and the single retry after a 401 when the
 * descriptor has changed. They also cover the probe and request time limits, which are exercised
 * by calling host::local_chat_recent directly.
 */
#include "host/commands/local_chat_recent.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>

#include "host/state.hpp"
#include "loopback_server.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "test_runtime.hpp"

namespace {

using namespace std::chrono_literals;
using framework::Json;
using net_test::answer;
using net_test::Gate;
using net_test::LoopbackServer;
using net_test::Peer;
using net_test::ReceivedRequest;

// The reply as the collector sends it; page_answer below is what the page must receive from it.
// Together they show that the account is trimmed, message fields other than the listed ones are
// dropped, and a missing sender_wxid comes back as null.
const Json collector_record = Json::parse(R"({
  "ok": true, "schema": 1, "account": " wxid_work ", "peer": "wxid_peer", "count": 2,
  "fetched_at": 1797000000, "window_days": 7,
  "messages": [
    {"ts": 1796990000, "direction": "incoming", "local_type": 1, "text": "hello",
     "server_id": 81, "sender_wxid": "wxid_peer", "local_id": 4, "cache_state": 1, "read_ms": 9},
    {"ts": 1796990100, "direction": "outgoing", "local_type": 3, "text": "", "server_id": 82}
  ]})");

const Json page_answer = Json::parse(R"({
  "ok": true, "schema": 1, "account": "wxid_work", "peer": "wxid_peer", "count": 2,
  "fetched_at": 1797000000, "window_days": 7,
  "messages": [
    {"ts": 1796990000, "direction": "incoming", "local_type": 1, "text": "hello",
     "server_id": 81, "sender_wxid": "wxid_peer"},
    {"ts": 1796990100, "direction": "outgoing", "local_type": 3, "text": "", "server_id": 82,
     "sender_wxid": null}
  ]})");

// The shape of every failure the page receives: an error code next to ok false. Tests compare
// whole objects against it.
Json error(const char* code) {
  return Json{{"error", code}, {"ok", false}};
}

// A complete HTTP response whose extra header line declares JSON; the header text ends in CRLF as
// net_test::answer expects.
std::string json_answer(int status, const Json& body) {
  return answer(status, body.dump(), "Content-Type: application/json\r\n");
}

// The comparison is exact and case-sensitive, and the first match wins. An absent header and an
// empty value both give "".
std::string header(const ReceivedRequest& request, std::string_view name) {
  for (const auto& [key, value] : request.headers) {
    if (key == name)
      return value;
  }
  return "";
}

// Wires a fresh host state and the startup command handler into a builder, the way the shell does,
// so that invocations go through the real dispatcher.
framework::Builder dispatching() {
  framework::Builder builder;
  const auto state = std::make_shared<host::HostState>(test_support::test_runtime());
  startup::manage_host(builder, state);
  builder.invoke_handler(
      startup::command_handler({.runtime = test_support::test_runtime(), .host = state}));
  return builder;
}

// The page's command through the dispatcher, against a collector on loopback that answers with
// `respond`.
struct LocalChatRecent : testing::Test {
  // Members, the per-user folder included, are built before this body runs. Every test therefore
  // starts with a window for "sidebar-1" and a descriptor that reaches the collector with
  // "token-1".
  LocalChatRecent() {
    shell.window("sidebar-1");
    write_descriptor(collector.port(), "token-1");
  }

  // Replaces the whole file each time. Tests also call it from inside a responder to look like a
  // collector that restarted while a request was in flight.
  static void write_descriptor(std::uint16_t port, std::string token) {
    write_file(records::ipc_json_path(),
               Json{{"port", port}, {"token", std::move(token)}, {"boot_id", "b1"}}.dump());
  }

  // Failures also arrive as resolved invocations whose JSON carries ok false, so this expects the
  // invocation to resolve and returns the parsed body. The 20 s wait fails the test instead of
  // hanging it.
  Json invoke(Json args) {
    auto answer = shell.backend.invoke("sidebar-1", "local_chat_recent", std::move(args));
    EXPECT_EQ(answer.wait_for(20s), std::future_status::ready);
    const auto page = answer.get();
    EXPECT_TRUE(page.ok) << page.json;
    return Json::parse(page.json);
  }

  // update overwrites or adds keys. For example, chat_args({{"days", 0}}) adds days 0, and
  // chat_args({{"account", "  "}}) replaces the account.
  static Json chat_args(Json extra = Json::object()) {
    Json args{{"account", "wxid_work"}, {"peer", "wxid_peer"}};
    args.update(extra);
    return args;
  }

  using Respond = std::function<void(Peer&, const ReceivedRequest&)>;
  // The server's thread answers with it while a test may swap it.
  void answer_with(Respond next) {
    // The server thread copies respond under the same lock, so a swap never races a request in
    // progress.
    std::lock_guard lock(respond_lock);
    respond = std::move(next);
  }

  PerUserFolder folder;
  std::mutex respond_lock;
  // By default the collector succeeds with collector_record.
  Respond respond = [](Peer& peer, const ReceivedRequest&) {
    peer.send(json_answer(200, collector_record));
  };
  // Declared after respond_lock and respond, so both exist before the server thread can call in.
  // The responder is copied under the lock and run outside it, so a responder that writes the
  // descriptor or blocks does not hold up answer_with.
  LoopbackServer collector{[this](Peer& peer, const ReceivedRequest& request) {
    Respond current;
    {
      std::lock_guard lock(respond_lock);
      current = respond;
    }
    current(peer, request);
  }};
  framework_test::MemoryApp shell{dispatching()};
};

// With no days or limit given, the defaults 7 and 50 are sent. The token from the descriptor
// travels in x-ipc-token.
TEST_F(LocalChatRecent, AsksTheCollectorWithTheCheckedArgumentsAndItsToken) {
  EXPECT_EQ(invoke(chat_args()), page_answer);

  const auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target,
            "/local/read_recent_chat?account=wxid_work&peer=wxid_peer&days=7&limit=50");
  EXPECT_EQ(header(requests[0], "x-ipc-token"), "token-1");
}

// The rows show days clamped to 1..31 and limit to 1..200, with null meaning the default. Account
// and peer are trimmed of whitespace, including U+3000 and tab, and then form-encoded: a space
// becomes "+" and "&" becomes "%26". A fraction, a string, a bool or an unsigned value too large
// for the limit is refused, as is a blank or non-string account or an empty peer.
TEST_F(LocalChatRecent, ArgumentsAreTrimmedAndClampedOrRefusedWithoutAsking) {
  // Each row: the arguments, then the query sent (empty: "bad_request" and nothing sent).
  const std::pair<Json, std::string> rows[] = {
      {chat_args({{"days", 0}, {"limit", 1000}}),
       "account=wxid_work&peer=wxid_peer&days=1&limit=200"},
      {chat_args({{"days", -5}, {"limit", 0}}), "account=wxid_work&peer=wxid_peer&days=1&limit=1"},
      {chat_args({{"days", 40}, {"limit", nullptr}}),
       "account=wxid_work&peer=wxid_peer&days=31&limit=50"},
      {Json{{"account", " wxid work\u3000"}, {"peer", "\tp&q"}, {"days", nullptr}},
       "account=wxid+work&peer=p%26q&days=7&limit=50"},
      {chat_args({{"days", 7.5}}), ""},
      {chat_args({{"days", "7"}}), ""},
      {chat_args({{"limit", true}}), ""},
      {chat_args({{"limit", 18446744073709551615u}}), ""},
      {chat_args({{"account", "  "}}), ""},
      {chat_args({{"account", 5}}), ""},
      {chat_args({{"peer", ""}}), ""},
  };
  for (const auto& [args, query] : rows) {
    // For refused rows the descriptor is left absent. If the command read it before checking the
    // arguments, the answer would be ipc_unavailable rather than bad_request, so these rows also
    // show that arguments are checked first.
    std::filesystem::remove(records::ipc_json_path());
    if (!query.empty())
      write_descriptor(collector.port(), "token-1");
    // Requests accumulate across rows, so each row is measured against the count before it.
    const auto before = collector.requests().size();

    const auto answer = invoke(args);

    const auto requests = collector.requests();
    if (query.empty()) {
      EXPECT_EQ(answer, error("bad_request")) << args;
      EXPECT_EQ(requests.size(), before) << args;
    } else {
      ASSERT_EQ(requests.size(), before + 1) << args;
      EXPECT_EQ(requests.back().target, "/local/read_recent_chat?" + query);
    }
  }
}

// A missing file, port 0, a missing or empty token, or text that does not parse all give
// ipc_unavailable. Only a well-formed descriptor whose port has no listener gives ipc_unreachable.
TEST_F(LocalChatRecent, NoUsableDescriptorOrNoListenerSendsNothing) {
  // Each row: the descriptor's text (empty: no file), then the answer.
  const std::pair<std::string, Json> rows[] = {
      {"", error("ipc_unavailable")},
      {Json{{"port", 0}, {"token", "token-1"}}.dump(), error("ipc_unavailable")},
      {Json{{"port", collector.port()}}.dump(), error("ipc_unavailable")},
      {Json{{"port", collector.port()}, {"token", ""}}.dump(), error("ipc_unavailable")},
      {"{broken", error("ipc_unavailable")},
      {Json{{"port", net_test::closed_port()}, {"token", "token-1"}}.dump(),
       error("ipc_unreachable")},
  };
  for (const auto& [descriptor, expected] : rows) {
    std::filesystem::remove(records::ipc_json_path());
    if (!descriptor.empty())
      write_file(records::ipc_json_path(), descriptor);
    EXPECT_EQ(invoke(chat_args()), expected) << descriptor;
  }
  // None of the rows reached the fixture's collector, not even the ones that name its port.
  EXPECT_EQ(collector.connections(), 0);
}

// A status other than 200, or a body that does not parse, becomes internal. Of the ok-false codes,
// busy and no_keys pass through, and any other code, such as exploded, becomes internal.
TEST_F(LocalChatRecent, CollectorAnswersOtherThanSuccess) {
  // Each row: the collector's answer, then the page's.
  const std::pair<std::string, Json> rows[] = {
      {json_answer(503, Json{{"ok", false}}), error("internal")},
      {answer(401, ""), error("internal")},
      {answer(200, "not json"), error("internal")},
      {json_answer(200, Json{{"ok", false}, {"error", "busy"}}), error("busy")},
      {json_answer(200, Json{{"ok", false}, {"error", "no_keys"}}), error("no_keys")},
      {json_answer(200, Json{{"ok", false}, {"error", "exploded"}}), error("internal")},
  };
  for (const auto& [sent, expected] : rows) {
    answer_with([sent](Peer& peer, const ReceivedRequest&) { peer.send(sent); });
    EXPECT_EQ(invoke(chat_args()), expected) << sent;
  }
  // One request per row: none of these answers is retried.
  EXPECT_EQ(collector.requests().size(), std::size(rows));
}

// A 401 is retried only when the descriptor read after it differs from the one used. In this test
// the responders rewrite the descriptor before refusing, to look like a collector that restarted.
TEST_F(LocalChatRecent, A401IsRetriedOnceWhenTheDescriptorChanged) {
  const auto refused = json_answer(401, Json{{"ok", false}, {"error", "unauthorized"}});
  // Unchanged descriptor: no second request.
  answer_with([refused](Peer& peer, const ReceivedRequest&) { peer.send(refused); });
  // The descriptor is unchanged, so there is no retry, and the refusal reads as ipc_unavailable.
  EXPECT_EQ(invoke(chat_args()), error("ipc_unavailable"));
  EXPECT_EQ(collector.requests().size(), 1u);

  // The collector restarted with a new token: the second request carries it.
  answer_with([this, refused](Peer& peer, const ReceivedRequest& request) {
    if (header(request, "x-ipc-token") == "token-2") {
      peer.send(json_answer(200, collector_record));
      return;
    }
    write_descriptor(collector.port(), "token-2");
    peer.send(refused);
  });
  // Requests 2 and 3: the first is refused after token-2 is written, and the retry carries token-2
  // and succeeds.
  EXPECT_EQ(invoke(chat_args()), page_answer);
  auto requests = collector.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(header(requests[1], "x-ipc-token"), "token-1");
  EXPECT_EQ(header(requests[2], "x-ipc-token"), "token-2");

  // A second 401 ends it.
  answer_with([this, refused](Peer& peer, const ReceivedRequest& request) {
    write_descriptor(collector.port(), header(request, "x-ipc-token") + "+");
    peer.send(refused);
  });
  // Every refusal writes a new token, but the retry happens only once: two requests, 3 to 5, and
  // then ipc_unavailable.
  EXPECT_EQ(invoke(chat_args()), error("ipc_unavailable"));
  EXPECT_EQ(collector.requests().size(), 5u);

  // The new port has no listener.
  answer_with([refused](Peer& peer, const ReceivedRequest&) {
    write_descriptor(net_test::closed_port(), "token-3");
    peer.send(refused);
  });
  // The retry goes to the new port, which has no listener, so only one request reaches the
  // collector (5 to 6) and the answer is ipc_unreachable.
  EXPECT_EQ(invoke(chat_args()), error("ipc_unreachable"));
  EXPECT_EQ(collector.requests().size(), 6u);
}

// Uses limits of 3 s for the probe and 1500 ms for the request. A request for peer "silent" is
// held for up to 10 s, well past the request limit, so the call ends as timeout. Any other request
// is closed without a reply, which becomes internal.
TEST(LocalChatReader, ACollectorThatDoesNotAnswerInTimeOrHangsUp) {
  PerUserFolder folder;
  Gate release;
  LoopbackServer collector([&](Peer& peer, const ReceivedRequest& request) {
    if (request.target.find("peer=silent") != std::string::npos)
      release.wait(10s);
    peer.close();
  });
  write_file(records::ipc_json_path(),
             Json{{"port", collector.port()}, {"token", "token-1"}}.dump());
  const auto client = net::Client::create(test_support::test_runtime().executor()).value();
  const host::LocalChatLimits limits{.probe = 3s, .request = 1500ms};
  auto read = [&](const char* peer) {
    return test_support::test_runtime().block_on(
        host::local_chat_recent(client, "wxid_work", peer, std::nullopt, std::nullopt, limits));
  };

  EXPECT_EQ(read("silent"), error("timeout"));
  // Opening the gate ends the wait of the first handler, which may still be blocked, before the
  // second read begins.
  release.open();
  EXPECT_EQ(read("closing"), error("internal"));
}

// A port whose accept queue is full: new connections hang until the client gives up.
class FullListener {
public:
  // Binding to port 0 lets the system choose a free loopback port, which getsockname reads back.
  // With a backlog of 0, the filler's connection, never accepted, takes the queue's room. Any
  // failing step only records a failure, and port_ is still read from address.
  FullListener() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(filler_, reinterpret_cast<sockaddr*>(&address), length) != 0)
      ADD_FAILURE() << "no full listener";
    port_ = ntohs(address.sin_port);
  }
  // Closes the filler before the listener.
  ~FullListener() {
    ::close(filler_);
    ::close(listener_);
  }
  std::uint16_t port() const { return port_; }

private:
  // Both sockets are created in member initializers, in declaration order, before the constructor
  // body uses them.
  int listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int filler_ = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port_ = 0;
};

// The probe limit is 200 ms and the request limit 5 s. An answer well under 3 s shows that the
// connect probe gives up before any request, and its own timeout, begins.
TEST(LocalChatReader, APortThatTakesNoConnectionFailsTheProbeBeforeAnyRequest) {
  PerUserFolder folder;
  FullListener listener;
  write_file(records::ipc_json_path(),
             Json{{"port", listener.port()}, {"token", "token-1"}}.dump());
  const auto client = net::Client::create(test_support::test_runtime().executor()).value();
  const host::LocalChatLimits limits{.probe = 200ms, .request = 5s};

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(test_support::test_runtime().block_on(host::local_chat_recent(
                client, "wxid_work", "wxid_peer", std::nullopt, std::nullopt, limits)),
            error("ipc_unreachable"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

} // namespace
