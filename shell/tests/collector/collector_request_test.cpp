/*
 * Tests collector_request, which sends one HTTP request to the collector described by a snapshot
 * and yields either the parsed JSON body or a CollectorError with a failure kind. A CollectorPeer
 * writes the descriptor file, and the fixture reads it back, so snapshot points at the peer's port
 * and token. The cases cover body decoding, empty bodies, size and nesting limits, how statuses
 * map to kinds, the token header, timeouts and a port with nothing listening.
 */
#include "collector_peer.hpp"
#include "host/link/collector_request.hpp"
#include "per_user_folder.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "text/json_reader.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using dev_collector::CollectorPeer;
using dev_collector::Scripted;
using host::CollectorAnswer;
using host::CollectorError;
using host::CollectorFailure;
using records::CollectorSnapshot;
using Json = nlohmann::json;

// Adds the FF FE byte-order mark and then a zero byte after each character, so "{" becomes "{"
// followed by a zero byte. This is right only for ASCII input.
std::string utf16le(std::string_view ascii) {
  std::string out = "\xFF\xFE";
  for (const char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Status stays 0 for the kinds that carry no HTTP status.
CollectorAnswer failed(CollectorFailure kind, std::uint16_t status = 0) {
  return std::unexpected(CollectorError{kind, status});
}

class CollectorRequestTest : public testing::Test {
protected:
  records::CollectorSnapshot read_descriptor() const {
    // Both value() calls throw if the descriptor can't be read or doesn't yield a snapshot, which
    // fails the fixture before any test runs.
    return host::read_ipc_info(records::read_json_file(records::ipc_json_path()).value()).value();
  }

  CollectorAnswer send(const records::CollectorSnapshot& snapshot, std::string method,
                       std::string path, std::optional<Json> body = std::nullopt,
                       std::chrono::nanoseconds timeout = 3s) {
    // Blocks the test thread until the request ends or the timeout passes.
    return runtime.block_on(host::collector_request({.timeout = timeout,
                                                     .method = std::move(method),
                                                     .client = client,
                                                     .snapshot = snapshot,
                                                     .path = std::move(path),
                                                     .body = std::move(body)}));
  }

  CollectorAnswer get_state(const records::CollectorSnapshot& snapshot) {
    return send(snapshot, "GET", "/local/state");
  }

  PerUserFolder folder;
  async::Runtime runtime;
  net::Client client = net::Client::create(runtime.executor()).value();
  CollectorPeer peer{records::ipc_json_path(), "peer-token"};
  // Members initialise in declaration order, so this read happens only after peer has written the
  // descriptor.
  records::CollectorSnapshot snapshot = read_descriptor();
};

// An invalid snapshot fails as unavailable before any connection is opened.
TEST_F(CollectorRequestTest, InvalidSnapshotSendsNothing) {
  snapshot.valid = false;
  EXPECT_EQ(get_state(snapshot), failed(CollectorFailure::unavailable));
  EXPECT_EQ(peer.connections(), 0);
}

TEST_F(CollectorRequestTest, AnswersMapToValuesAndFailureKinds) {
  const std::string ideographic_space = "\u3000";
  // A 204 answer and bodies of only CRLF or an ideographic space all read as null. A byte-order
  // mark and surrounding whitespace are skipped, UTF-16LE is decoded, and a charset in
  // Content-Type is honoured. Trailing content or a body short of its Content-Length is bad_body.
  // A 401 is unauthorized whatever its body, and other non-2xx statuses keep their code.
  const std::pair<Scripted, CollectorAnswer> cases[] = {
      {{.body = R"({"a":1})"}, Json{{"a", 1}}},
      {{.status = 204, .content_type = ""}, Json(nullptr)},
      {{.body = "\r\n"}, Json(nullptr)},
      {{.body = ideographic_space}, Json(nullptr)},
      {{.body = "\xEF\xBB\xBF {\"a\":2} \n"}, Json{{"a", 2}}},
      {{.body = utf16le(R"({"a":3})")}, Json{{"a", 3}}},
      {{.body = "{\"t\":\"\xD6\xD0\"}", .content_type = "application/json; charset=gbk"},
       Json{{"t", "中"}}},
      {{.body = "nope"}, failed(CollectorFailure::bad_body)},
      {{.body = "{} {}"}, failed(CollectorFailure::bad_body)},
      {{.raw = "HTTP/1.1 200 OK\r\nContent-Length: 20\r\nConnection: close\r\n\r\n{\"a\""},
       failed(CollectorFailure::bad_body)},
      {{.status = 500, .body = R"({"ok":false})"}, failed(CollectorFailure::status, 500)},
      {{.status = 404}, failed(CollectorFailure::status, 404)},
      {{.status = 401, .body = "{}"}, failed(CollectorFailure::unauthorized)},
  };
  for (const auto& [scripted, expected] : cases) {
    peer.script_once("/local/state", scripted);
    EXPECT_EQ(get_state(snapshot), expected) << scripted.body << scripted.raw;
  }
}

TEST_F(CollectorRequestTest, OversizedAndDeeplyNestedAnswersAreBadBodies) {
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  // The nesting here is far past json_depth_limit, so the body is refused even though its size is
  // small.
  peer.script_once("/local/state", {.body = "{\"seq\":1,\"payload\":" + nested(100000) + "}"});
  EXPECT_EQ(get_state(snapshot), failed(CollectorFailure::bad_body));
  // Refused on its announced length, before any of it is read.
  peer.script_once("/local/state", {.raw = "HTTP/1.1 200 OK\r\nContent-Length: " +
                                           std::to_string(host::collector_body_limit + 1) +
                                           "\r\nConnection: close\r\n\r\n[]"});
  EXPECT_EQ(get_state(snapshot), failed(CollectorFailure::bad_body));
  // The enclosing object adds one level, so with a limit of N the body nests exactly N deep and is
  // still accepted.
  peer.script_once("/local/state",
                   {.body = "{\"payload\":" + nested(text::json_depth_limit - 1) + "}"});
  EXPECT_TRUE(get_state(snapshot).has_value()) << "nesting within the limit is read";
}

// The target keeps its query string, while requests_to matches on the path alone.
TEST_F(CollectorRequestTest, SendsTokenAndCompactJsonBody) {
  const auto answer = send(snapshot, "POST", "/local/cred?x=1",
                           Json{{"action", "set"}, {"token", "u"}, {"user", Json::object()}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"generation", 1}, {"cleared", false}}));
  const auto sent = peer.requests_to("/local/cred");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].target, "/local/cred?x=1");
  EXPECT_EQ(sent[0].header("X-IPC-Token"), "peer-token");
  EXPECT_EQ(sent[0].header("Content-Type"), "application/json");
  EXPECT_EQ(sent[0].body, R"({"action":"set","token":"u","user":{}})");

  EXPECT_TRUE(get_state(snapshot).has_value());
  // A request without a body carries no Content-Type.
  EXPECT_EQ(peer.requests_to("/local/state").at(0).header("Content-Type"), "");
}

TEST_F(CollectorRequestTest, StaleTokenIsUnauthorizedAndBadTokenNeverLeaves) {
  auto stale = snapshot;
  stale.token = "old";
  // The peer rejects the old token with a 401, which maps to unauthorized.
  EXPECT_EQ(get_state(stale), failed(CollectorFailure::unauthorized));

  auto broken = snapshot;
  broken.token = "peer-token\nX-Injected: 1";
  const auto before = peer.requests().size();
  // A token containing a line break fails as transport before anything is sent, so the peer's
  // request count stays the same.
  EXPECT_EQ(get_state(broken), failed(CollectorFailure::transport));
  EXPECT_EQ(peer.requests().size(), before);
}

TEST_F(CollectorRequestTest, SilentCollectorTimesOutAsTransport) {
  peer.script_once("/local/state", {.stall = true});
  // The peer never answers, so after 200 ms the failure is transport with timed_out set and no
  // status.
  EXPECT_EQ(
      send(snapshot, "GET", "/local/state", std::nullopt, 200ms),
      std::unexpected(CollectorError{.kind = CollectorFailure::transport, .timed_out = true}));
}

TEST_F(CollectorRequestTest, NothingListeningIsUnavailable) {
  std::uint16_t closed = 0;
  {
    // This peer writes its own descriptor file, so the fixture's descriptor stays as it was, and
    // its port closes when the block ends.
    CollectorPeer gone(folder.root() / "gone.json", "t");
    closed = gone.port();
  }
  auto elsewhere = snapshot;
  elsewhere.port = closed;
  EXPECT_EQ(get_state(elsewhere), failed(CollectorFailure::unavailable));
}

} // namespace
