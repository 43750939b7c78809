#include <atomic>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "collector_peer.hpp"
#include "host/commands/http_answer.hpp"
#include "main/commands.hpp"
#include "per_user_folder.hpp"
#include "proxy_commands_fixture.hpp"
#include "test_runtime.hpp"

namespace {

using namespace std::chrono_literals;
using backend_peer::reply;
using backend_peer::Script;
using backend_peer::unauthorized;
using proxy_test::Json;
using proxy_test::rejection;
using Header = std::pair<std::string, std::string>;

class HttpRequest : public proxy_test::ProxyCommands {
protected:
  static Json get(std::string path) { return {{"method", "GET"}, {"path", std::move(path)}}; }
};

TEST_F(HttpRequest, AnswersStatusJsonAndGenerationForEveryStatus) {
  state->credentials().store("tok-1", nullptr, 7);
  const struct {
    const char* path;
    Script script;
    const char* answer;
  } cases[] = {
      {"/api/object", reply(200, "  {\"a\":[1,\"x\"]}\r\n"),
       R"({"generation":7,"json":{"a":[1,"x"]},"status":200})"},
      {"/api/html", reply(200, "<p>hi</p>", "text/html"),
       R"({"generation":7,"json":"<p>hi</p>","status":200})"},
      {"/api/blank", reply(200, " \r\n"), R"({"generation":7,"json":null,"status":200})"},
      {"/api/empty", reply(204, ""), R"({"generation":7,"json":null,"status":204})"},
      {"/api/not-json", reply(200, " {\"a\": } "),
       R"({"generation":7,"json":" {\"a\": } ","status":200})"},
      {"/api/gbk", reply(500, "\xb4\xed\xce\xf3", "text/plain; charset=GBK"),
       R"({"generation":7,"json":"错误","status":500})"},
      {"/api/moved",
       Script().send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n"
                     "Content-Length: 0\r\n\r\n"),
       R"({"generation":7,"json":null,"status":302})"},
  };
  for (const auto& c : cases) {
    backend.on(c.path, c.script);
    const auto answer = invoke("http_request", get(c.path));
    EXPECT_TRUE(answer.ok) << c.path;
    EXPECT_EQ(answer.json, c.answer) << c.path;
  }
  EXPECT_EQ(backend.requests().size(), std::size(cases)) << "the redirect is not followed";
}

TEST_F(HttpRequest, SendsTheRequestThatThePageDescribes) {
  state->credentials().store("tok-1", nullptr, 3);
  backend.on("/api/y", reply(200, "{}"));
  backend.on("/ai-api/x", reply(200, "{}"));
  ASSERT_TRUE(invoke("http_request", {{"method", " post "},
                                      {"path", "/api/./x/../y/"},
                                      {"query", {{"q", "a b"}, {"n", 1}, {"skip", nullptr}}},
                                      {"headers", {{"X-Tag", "t"}, {"Host", "evil.example"}}},
                                      {"bodyKind", "json"},
                                      {"body", {{"a", 1}}}})
                  .ok);
  ASSERT_TRUE(invoke("http_request", {{"method", "PUT"},
                                      {"path", "/api/../ai-api/x"},
                                      {"bodyKind", "text"},
                                      {"body", "plain"}})
                  .ok);

  const auto received = backend.requests();
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].target, "/api/y?n=1&q=a+b");
  EXPECT_EQ(received[0].body, R"({"a":1})");
  const auto host = "127.0.0.1:" + backend.origin().substr(backend.origin().rfind(':') + 1);
  EXPECT_THAT(received[0].headers,
              testing::UnorderedElementsAre(Header("host", host), Header("x-tag", "t"),
                                            Header("content-type", "application/json"),
                                            Header("content-length", "7")));
  EXPECT_EQ(received[1].method, "PUT");
  EXPECT_EQ(received[1].target, "/ai-api/x");
  EXPECT_EQ(received[1].body, "plain");
  EXPECT_THAT(received[1].headers, testing::Contains(Header("cookie", "user_token=tok-1")));
}

TEST_F(HttpRequest, RefusesPathsOutsideTheBackendsApiWithoutSending) {
  for (const auto* path : {"/api", "api/x", "/api/../../x", "/api//x", "/api/a:b", "/api/%2e%2e/x",
                           "/other/x", "/api\\x"}) {
    EXPECT_EQ(rejection(invoke("http_request", get(path))), "bad_path") << path;
  }
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(HttpRequest, FailsWithTheBuildTextBeforeSending) {
  const struct {
    Json args;
    const char* text;
  } cases[] = {
      {{{"method", "GE T"}, {"path", "/api/x"}}, "invalid HTTP method"},
      {{{"method", "GET"}, {"path", "/api/x"}, {"headers", {{"bad name", "v"}}}},
       "invalid HTTP header name"},
      {{{"method", "GET"}, {"path", "/api/x"}, {"headers", {{"x-a", "line\nbreak"}}}},
       "failed to parse header value"},
      {{{"method", "POST"},
        {"path", "/api/x"},
        {"bodyKind", "multipart"},
        {"multipart", {{{"field", "f"}, {"dataBase64", "aGk"}}}}},
       "Invalid padding"},
      {{{"method", "POST"},
        {"path", "/api/x"},
        {"bodyKind", "multipart"},
        {"multipart", {{{"field", "f"}, {"contentType", "text"}}}}},
       "builder error"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rejection(invoke("http_request", c.args)), c.text) << c.args;
  EXPECT_TRUE(backend.requests().empty());
}

TEST_F(HttpRequest, ExchangeFailuresReachThePageAsBareCodes) {
  backend.on("/api/stall", Script().stall());
  backend.on("/api/short",
             Script().send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc").close());
  backend.on("/api/closed", Script().close());
  auto with_timeout = [](Json args, int ms) {
    args["timeoutMs"] = ms;
    return args;
  };
  const struct {
    Json args;
    const char* code;
  } cases[] = {
      {with_timeout(get("/api/stall"), 0), "timeout"},
      {with_timeout(get("/api/stall"), 200), "timeout"},
      {get("/api/short"), "bad_response"},
      {get("/api/closed"), "transport"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rejection(invoke("http_request", c.args)), c.code) << c.args;

  options->backend_origin_arg = "http://127.0.0.1:" + std::to_string(net_test::closed_port());
  EXPECT_EQ(rejection(invoke("http_request", get("/api/x"))), "upstream_unavailable");
  options->backend_origin_arg = "http://[";
  EXPECT_EQ(rejection(invoke("http_request", get("/api/x"))), "transport");
}

TEST_F(HttpRequest, AnAnswerPastTheBodyLimitIsRefused) {
  const auto limit = body_limit;
  backend.on("/api/flood", backend_peer::chunked_flood(200, limit + 1));
  backend.on("/api/announced", Script()
                                   .send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                         std::to_string(limit + 1) + "\r\n\r\n[]")
                                   .close());
  backend.on("/api/at-limit", backend_peer::chunked_flood(200, limit));
  for (const auto* path : {"/api/flood", "/api/announced"})
    EXPECT_EQ(rejection(invoke("http_request", get(path))), "response_too_large") << path;

  const auto at_limit = invoke("http_request", get("/api/at-limit"));
  ASSERT_TRUE(at_limit.ok) << at_limit.json.substr(0, 100);
  EXPECT_EQ(Json::parse(at_limit.json)["json"].get_ref<const std::string&>().size(), limit);
}

TEST_F(HttpRequest, ARefusalOfTheCarriedLoginExpiresItsGeneration) {
  const struct {
    const char* name;
    const char* token; // stored before the request; empty: none
    Json args;
    Script script;
    bool expires;
    int status = 401;
  } cases[] = {
      {"ai-api with token", "tok-1", get("/ai-api/x"), unauthorized(false), true},
      {"ai-api without token", "", get("/ai-api/x"), unauthorized(false), false},
      {"api, query token, not logged in",
       "tok-1",
       {{"method", "GET"}, {"path", "/api/x"}, {"query", {{"user_token", "tok-1"}}}},
       unauthorized(true),
       true},
      {"api, query token, other message",
       "tok-1",
       {{"method", "GET"}, {"path", "/api/x"}, {"query", {{"user_token", "tok-1"}}}},
       unauthorized(false),
       false},
      {"api, query token, not JSON",
       "tok-1",
       {{"method", "GET"}, {"path", "/api/x"}, {"query", {{"user_token", "tok-1"}}}},
       reply(401, "用户未登录", "text/plain"),
       false},
      {"api, other query token",
       "tok-1",
       {{"method", "GET"}, {"path", "/api/x"}, {"query", {{"user_token", "tok-2"}}}},
       unauthorized(true),
       false},
      {"api without query token", "tok-1", get("/api/x"), unauthorized(true), false},
      {"ai-api, 403", "tok-1", get("/ai-api/x"), reply(403, "{}"), false, 403},
  };
  std::int64_t generation = 10;
  for (const auto& c : cases) {
    ++generation;
    state->credentials().store(c.token, nullptr, generation);
    backend.on(c.args["path"].get<std::string>(), c.script);
    const auto answer = invoke("http_request", c.args);
    ASSERT_TRUE(answer.ok) << c.name;
    const auto value = Json::parse(answer.json);
    EXPECT_EQ(value["generation"], generation) << c.name;
    EXPECT_EQ(value["status"], c.status) << c.name;
    EXPECT_EQ(expiry_claimed(generation), c.expires) << c.name;
  }
}

TEST_F(HttpRequest, RefusalsOfOneLoginSendOneClearToTheCollector) {
  PerUserFolder folder;
  dev_collector::CollectorPeer collector(folder.root() / "ipc.json", "collector-token");
  records::CollectorSnapshot snapshot;
  snapshot.token = collector.token();
  snapshot.port = collector.port();
  snapshot.valid = true;
  state->link().store_snapshot(snapshot);
  state->credentials().store("tok-1", nullptr, 5);
  backend.on("/ai-api/x", unauthorized(false));

  for (int i = 0; i < 2; ++i) {
    const auto answer = invoke("http_request", get("/ai-api/x"));
    EXPECT_EQ(answer.json,
              R"({"generation":5,"json":{"code":401,"message":"权限不足"},"status":401})");
  }
  ASSERT_TRUE(
      proxy_test::eventually([&] { return !collector.requests_to("/local/cred").empty(); }));
  const auto clears = collector.requests_to("/local/cred");
  ASSERT_EQ(clears.size(), 1u);
  EXPECT_EQ(Json::parse(clears[0].body),
            Json::parse(R"({"action":"clear","expected_generation":5,"reason":"expired"})"));
}

TEST_F(HttpRequest, KeepsTheLoginCapturedAtTheStart) {
  state->credentials().store("tok-1", nullptr, 5);
  std::atomic<bool> relogged = false;
  backend.on(
      "/ai-api/x",
      Script().wait_until([&] { return relogged.load(); }).send(net_test::answer(200, "{}")));
  auto pending = start("http_request", get("/ai-api/x"));
  ASSERT_TRUE(proxy_test::eventually([&] { return backend.requests().size() == 1; }));
  state->credentials().store("tok-2", nullptr, 9);
  relogged = true;
  EXPECT_EQ(proxy_test::wait(pending).json, R"({"generation":5,"json":{},"status":200})");
  EXPECT_THAT(backend.requests().at(0).headers,
              testing::Contains(Header("cookie", "user_token=tok-1")));
}

TEST(ProxyOverHttps, TheCookieTravelsToABackendTrustedThroughAPrivateAuthority) {
  net_test::Authority authority("proxy tests CA");
  backend_peer::BackendPeer backend(authority.issue("IP:127.0.0.1"));
  backend.on("/ai-api/x", reply(200, R"({"ok":true})"));
  auto state = std::make_shared<host::HostState>(test_support::test_runtime(),
                                                 net::ClientSettings{authority.certificate_pem()});
  state->credentials().store("tok-1", nullptr, 5);
  auto options = std::make_shared<shell::Options>();
  options->backend_origin_arg = backend.origin();
  framework::Builder builder;
  builder.manage(state);
  builder.manage(options);
  builder.invoke_handler(startup::command_handler(
      {.runtime = test_support::test_runtime(), .host = state, .options = options}));
  framework_test::MemoryApp shell(std::move(builder));
  shell.window("sidebar-1");

  auto answer =
      shell.backend.invoke("sidebar-1", "http_request", {{"method", "GET"}, {"path", "/ai-api/x"}});
  EXPECT_EQ(proxy_test::wait(answer).json, R"({"generation":5,"json":{"ok":true},"status":200})");
  ASSERT_EQ(backend.requests().size(), 1u);
  EXPECT_THAT(backend.requests()[0].headers,
              testing::Contains(Header("cookie", "user_token=tok-1")));
}

} // namespace
