#include <atomic>
#include <regex>

#include <gmock/gmock.h>

#include <gtest/gtest.h>

#include "host/commands/http_answer.hpp"
#include "proxy_commands_fixture.hpp"

namespace {

using namespace std::chrono_literals;
using backend_peer::chunk;
using backend_peer::chunked_head;
using backend_peer::last_chunk;
using backend_peer::reply;
using backend_peer::Script;
using framework::PageMessage;
using proxy_test::eventually;
using proxy_test::Json;
using proxy_test::rejection;
using Chunks = std::vector<std::string>;

class HttpStream : public proxy_test::ProxyCommands {
protected:
  static Json stream_args(std::string path, std::optional<std::string> request_id = "req-1") {
    Json args{{"method", "GET"}, {"path", std::move(path)}, {"onChunk", "__CHANNEL__:1"}};
    if (request_id)
      args["requestId"] = *request_id;
    return args;
  }

  // Whether the stream map still holds the id; drops it when it does.
  bool registered(const std::string& stream_id) { return state->streams().cancel(stream_id); }

  bool backend_received(std::size_t count) {
    return eventually([&] { return backend.requests().size() == count; });
  }
};

TEST_F(HttpStream, EveryChunkReachesThePageBeforeTheAnswer) {
  state->credentials().store("tok-1", nullptr, 4);
  Script script;
  script.send(chunked_head() + chunk("data: one\n\n"));
  script.wait_until([this] { return chunks().size() == 1; });
  script.send(chunk(std::string("\x00\xff", 2)));
  script.wait_until([this] { return chunks().size() == 2; });
  script.send(chunk("data: three\n\n") + last_chunk());
  backend.on("/ai-api/chat", script);

  const auto answer = invoke("http_stream", stream_args("/ai-api/chat"));
  EXPECT_EQ(answer.json, R"({"generation":4,"status":200,"streamId":"req-1"})");
  const auto log = page_log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.back().kind, PageMessage::Kind::answer);
  EXPECT_EQ(chunks(), (Chunks{"data: one\n\n", std::string("\x00\xff", 2), "data: three\n\n"}));
  EXPECT_FALSE(registered("req-1"));
  EXPECT_EQ(backend.requests().at(0).target, "/ai-api/chat");
}

TEST_F(HttpStream, AnEmptySuccessAnswersWithoutAChunk) {
  backend.on("/api/none", Script().send("HTTP/1.1 204 No Content\r\n\r\n"));
  backend.on("/api/empty", Script().send(chunked_head() + last_chunk()));
  for (const auto* path : {"/api/none", "/api/empty"}) {
    const auto answer = invoke("http_stream", stream_args(path));
    EXPECT_TRUE(answer.ok) << path;
    EXPECT_FALSE(Json::parse(answer.json).contains("detail")) << path;
  }
  EXPECT_TRUE(chunks().empty());
}

TEST_F(HttpStream, AnUpstreamThatKeepsTalkingWithinTheLimitIsNeverCutOff) {
  backend.on("/api/steady", backend_peer::chunked({"a", "b", "c", "d", "e", "f"}, 300ms));
  auto args = stream_args("/api/steady");
  // Longer in all than the limit, each pause well within it.
  args["inactivityTimeoutMs"] = 1200;
  const auto answer = invoke("http_stream", args);
  EXPECT_TRUE(answer.ok) << answer.json;
  std::string joined;
  for (const auto& piece : chunks())
    joined += piece;
  EXPECT_EQ(joined, "abcdef");
}

TEST_F(HttpStream, StreamIdsComeFromThePageOrFromOneCounter) {
  backend.on("/api/s", reply(200, "x"));
  auto stream_id = [this](Json args) {
    const auto answer = invoke("http_stream", std::move(args));
    return answer.ok ? Json::parse(answer.json)["streamId"].get<std::string>() : rejection(answer);
  };
  const auto first = stream_id(stream_args("/api/s", std::nullopt));
  std::smatch number;
  ASSERT_TRUE(std::regex_match(first, number, std::regex("s-([0-9]+)"))) << first;
  const auto n = std::stoll(number[1]);
  EXPECT_EQ(stream_id(stream_args("/bad", std::nullopt)), "bad_path") << "uses no number";
  EXPECT_EQ(stream_id(stream_args("/api/s", " \u3000 ")), "s-" + std::to_string(n + 1));
  EXPECT_EQ(stream_id(stream_args("/api/s", "")), "s-" + std::to_string(n + 2));
  EXPECT_EQ(stream_id(stream_args("/api/s", " x ")), " x ");
  EXPECT_EQ(backend.requests().size(), 4u);
}

TEST_F(HttpStream, ARefusedAnswerComesBackAsItsClippedDetail) {
  std::string exact(4096, 'a');
  std::string long_text;
  for (int i = 0; i < 5000; ++i)
    long_text += "错";
  const struct {
    const char* path;
    Script script;
    std::string detail;
  } cases[] = {
      {"/api/missing", reply(404, "  not found \r\n", "text/plain"), "not found"},
      {"/api/exact", reply(500, exact, "text/plain"), exact},
      {"/api/long", reply(500, long_text, "text/plain"), long_text.substr(0, 4096 * 3) + "…"},
      {"/api/empty", reply(503, "", "text/plain"), ""},
  };
  for (const auto& c : cases) {
    backend.on(c.path, c.script);
    const auto answer = invoke("http_stream", stream_args(c.path));
    ASSERT_TRUE(answer.ok) << c.path << ": " << answer.json;
    const auto value = Json::parse(answer.json);
    EXPECT_EQ(value["detail"], c.detail) << c.path;
    EXPECT_EQ(value.size(), 4u) << c.path;
  }
  EXPECT_TRUE(chunks().empty());
  EXPECT_FALSE(registered("req-1"));
}

TEST_F(HttpStream, ARefusalOfTheLoginExpiresItAndStillAnswers) {
  state->credentials().store("tok-1", nullptr, 6);
  backend.on("/ai-api/chat", backend_peer::unauthorized(false));
  const auto answer = invoke("http_stream", stream_args("/ai-api/chat"));
  EXPECT_EQ(answer.json, R"({"detail":"{\"code\":401,\"message\":\"权限不足\"}","generation":6,)"
                         R"("status":401,"streamId":"req-1"})");
  EXPECT_TRUE(expiry_claimed(6));
  EXPECT_THAT(backend.requests().at(0).headers,
              testing::Contains(std::pair<std::string, std::string>("cookie", "user_token=tok-1")));
}

TEST_F(HttpStream, AnAbortEndsTheStreamAndKeepsWhatWasSent) {
  backend.on("/api/before-head", Script().stall());
  backend.on("/api/flowing", Script().send(chunked_head() + chunk("one")).stall());

  auto before_head = start("http_stream", stream_args("/api/before-head", "early"));
  ASSERT_TRUE(backend_received(1));
  EXPECT_EQ(invoke("http_stream_abort", {{"streamId", "early"}}).json, "null");
  EXPECT_EQ(rejection(proxy_test::wait(before_head)), "stream_aborted");
  EXPECT_TRUE(chunks().empty());

  auto flowing = start("http_stream", stream_args("/api/flowing", "late"));
  ASSERT_TRUE(eventually([this] { return chunks().size() == 1; }));
  EXPECT_EQ(invoke("http_stream_abort", {{"streamId", "late"}}).json, "null");
  EXPECT_EQ(rejection(proxy_test::wait(flowing)), "stream_aborted");
  EXPECT_EQ(chunks(), Chunks{"one"});

  EXPECT_EQ(invoke("http_stream_abort", {{"streamId", "unknown"}}).json, "null");
  EXPECT_FALSE(registered("early"));
  EXPECT_FALSE(registered("late"));
}

TEST_F(HttpStream, TheWindowsCleanUpAndARevocationCancelItsStreams) {
  state->credentials().store("tok-1", nullptr, 8);
  backend.on("/api/stall", Script().stall());
  const std::function<void()> cancellations[] = {
      [this] { cancel_window_work(state->streams(), state->link(), label); },
      [this] { revoke_credential(state->credentials(), state->streams(), 8); },
  };
  std::size_t sent = 0;
  for (const auto& cancel : cancellations) {
    auto pending = start("http_stream", stream_args("/api/stall"));
    ASSERT_TRUE(backend_received(++sent));
    cancel();
    EXPECT_EQ(rejection(proxy_test::wait(pending)), "stream_aborted");
    EXPECT_FALSE(registered("req-1"));
  }
}

TEST_F(HttpStream, ASecondStreamUnderTheSameIdOutlivesTheFirst) {
  std::atomic<bool> first_ended = false;
  backend.on("/api/first", Script().stall());
  backend.on("/api/second", Script()
                                .wait_until([&] { return first_ended.load(); })
                                .send(chunked_head() + chunk("second") + last_chunk()));

  auto first = start("http_stream", stream_args("/api/first", "dup"));
  ASSERT_TRUE(backend_received(1));
  auto second = start("http_stream", stream_args("/api/second", "dup"));
  EXPECT_EQ(rejection(proxy_test::wait(first)), "stream_aborted");
  first_ended = true;
  const auto answer = proxy_test::wait(second);
  EXPECT_EQ(answer.json, R"({"generation":-1,"status":200,"streamId":"dup"})");
  EXPECT_EQ(chunks(), Chunks{"second"});
  EXPECT_FALSE(registered("dup"));
}

TEST_F(HttpStream, FailuresLeaveNoRegistration) {
  backend.on("/api/silent", Script().send(chunked_head() + chunk("one")).stall());
  backend.on("/api/closed", Script().close());
  backend.on("/api/refused-flood", backend_peer::chunked_flood(500, body_limit + 1));
  auto args = [](const char* path, Json extra) {
    auto built = stream_args(path);
    built.update(extra);
    return built;
  };
  const struct {
    Json args;
    const char* code;
  } cases[] = {
      {args("/api/silent", {{"inactivityTimeoutMs", 200}}), "stream_inactivity_timeout"},
      {args("/api/closed", Json::object()), "transport"},
      {args("/api/refused-flood", Json::object()), "response_too_large"},
      {args("/api/x", {{"method", "GE T"}}), "invalid HTTP method"},
      {args("/api/x", {{"bodyKind", "multipart"}, {"multipart", {{{"dataBase64", "a b="}}}}}),
       "Invalid symbol 32, offset 1."},
      {args("/api/../..", Json::object()), "bad_path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rejection(invoke("http_stream", c.args)), c.code) << c.args;
    EXPECT_FALSE(registered("req-1")) << c.args;
  }
  EXPECT_EQ(chunks(), Chunks{"one"});

  options->backend_origin_arg = "http://127.0.0.1:" + std::to_string(net_test::closed_port());
  EXPECT_EQ(rejection(invoke("http_stream", stream_args("/api/x"))), "upstream_unavailable");
}

} // namespace
