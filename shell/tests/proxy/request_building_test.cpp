/*
 * Unit tests of the helpers that turn a page's proxy arguments into a net::Request. They cover the
 * backend origin, method, query, headers, the user token cookie, the check that a credential is
 * carried, and the time limits. build_proxy_request chains these steps, and the last two tests
 * check its assembled request and its failure order. with_headers applies a header object to an
 * empty request and fails the test if the object is refused.
 */
#include "host/commands/http_request_building.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace {

using namespace std::chrono_literals;
using host::Json;
using Entries = net::Pairs;

// A refusal is reported with the headers and the error, and the request is still returned, so
// later expectations go on checking.
net::Request with_headers(const Json& headers) {
  net::Request request;
  const auto applied = host::proxy_headers(request, headers);
  EXPECT_TRUE(applied) << headers.dump() << ": " << applied.error();
  return request;
}

TEST(BackendOrigin, TakesTheOptionOrTheDefaultWithoutTrailingSlashes) {
  shell::Options options;
  EXPECT_EQ(host::backend_origin(options), host::default_backend_origin);
  EXPECT_TRUE(host::backend_origin(options).starts_with("https://"));
  options.backend_origin_arg = "http://127.0.0.1:8080//";
  EXPECT_EQ(host::backend_origin(options), "http://127.0.0.1:8080");
  options.backend_origin_arg = " http://x/ ";
  EXPECT_EQ(host::backend_origin(options), " http://x/ ");
}

// Any token is accepted after trimming and upper-casing, PURGE included. Empty or blank text, an
// inner space, a newline or parentheses are refused.
TEST(ProxyMethod, TrimsAndUpperCasesTokens) {
  EXPECT_EQ(host::proxy_method("  post ").value(), "POST");
  EXPECT_EQ(host::proxy_method("purge").value(), "PURGE");
  for (const std::string bad : {"", "   ", "GE T", "G\nET", "(GET)"})
    EXPECT_EQ(host::proxy_method(bad).error(), "invalid HTTP method") << bad;
}

// Members come out sorted by name, with null dropped. Strings are sent as they are, and numbers,
// bools and arrays as compact JSON, so [1, "y"] becomes [1,"y"]. An absent query or anything other
// than an object gives no entries.
TEST(ProxyQuery, TakesObjectMembersInNameOrder) {
  const auto query = Json::parse(R"({"b": 1, "a": "x", "c": null, "d": true, "e": [1, "y"]})");
  EXPECT_EQ(host::proxy_query(query),
            (Entries{{"a", "x"}, {"b", "1"}, {"d", "true"}, {"e", R"([1,"y"])"}}));
  EXPECT_TRUE(host::proxy_query(std::nullopt).empty());
  EXPECT_TRUE(host::proxy_query(Json::array({"a"})).empty());
  EXPECT_TRUE(host::proxy_query(Json("a=1")).empty());
}

// The non-string value of X-Count is dropped, names are lower-cased, and a tab inside a value is
// accepted. Both x-tag values are kept in the order the object holds its names, "X-Tag" before
// "x-tag", so "a" comes before "b".
TEST(ProxyHeaders, TakesTextMembersAndCollectsNamesAcrossLetterCase) {
  const auto request =
      with_headers(Json::parse(R"({"X-Count": 5, "x-tag": "b", "X-Tag": "a", "Accept": "t\tu"})"));
  EXPECT_EQ(request.headers.entries(),
            (Entries{{"accept", "t\tu"}, {"x-tag", "a"}, {"x-tag", "b"}}));
  EXPECT_TRUE(with_headers(Json::array()).headers.entries().empty());
}

// The given names replace every earlier value under that name; the replacement lands after the
// untouched headers.
TEST(ProxyHeaders, ReplacesTheRequestsValuesOfTheGivenNames) {
  net::Request request;
  ASSERT_TRUE(request.headers.append("x-tag", "old"));
  ASSERT_TRUE(request.headers.append("accept", "kept"));
  ASSERT_TRUE(host::proxy_headers(request, Json{{"X-Tag", "new"}}));
  EXPECT_EQ(request.headers.entries(), (Entries{{"accept", "kept"}, {"x-tag", "new"}}));
}

// Headers that frame the request or belong to a single hop are dropped without error. Content-Type
// and Cookie are kept.
TEST(ProxyHeaders, DropsHeadersThatFrameTheRequest) {
  const auto request = with_headers(Json{{"Host", "evil"},
                                         {"Content-Length", "0"},
                                         {"Transfer-Encoding", "chunked"},
                                         {"Connection", "upgrade"},
                                         {"Upgrade", "websocket"},
                                         {"TE", "trailers"},
                                         {"Trailer", "x"},
                                         {"Keep-Alive", "timeout=5"},
                                         {"Proxy-Authorization", "Basic x"},
                                         {"Proxy-Connection", "keep-alive"},
                                         {"Content-Type", "text/plain"},
                                         {"Cookie", "a=1"}});
  EXPECT_EQ(request.headers.entries(),
            (Entries{{"content-type", "text/plain"}, {"cookie", "a=1"}}));
}

// Names with a space or no characters, and values containing LF or DEL, are refused. The Host row
// shows that the check runs before the drop.
TEST(ProxyHeaders, RefusesBadNamesAndValues) {
  const struct {
    Json headers;
    std::string error;
  } cases[] = {
      {Json{{"X Tag", "a"}}, "invalid HTTP header name"},
      {Json{{"", "a"}}, "invalid HTTP header name"},
      {Json{{"X-Tag", "a\nb"}}, "failed to parse header value"},
      {Json{{"X-Tag", "a\x7f"}}, "failed to parse header value"},
      // A framing header is checked like any other before it is dropped.
      {Json{{"Host", "a\r\nb"}}, "failed to parse header value"},
  };
  for (const auto& c : cases) {
    net::Request request;
    const auto applied = host::proxy_headers(request, c.headers);
    ASSERT_FALSE(applied) << c.headers.dump();
    EXPECT_EQ(applied.error(), c.error) << c.headers.dump();
  }
}

// The cookie is added as its own header after the page's cookie, and only when the path is under
// /ai-api and the token is non-empty and has no line break.
TEST(UserTokenCookie, GoesOnlyToAiApiPathsAfterThePagesCookies) {
  auto request = with_headers(Json{{"Cookie", "page=1"}});
  host::add_user_token_cookie(request, "/ai-api/chat", "tok");
  EXPECT_EQ(request.headers.entries(),
            (Entries{{"cookie", "page=1"}, {"cookie", "user_token=tok"}}));

  const struct {
    std::string path;
    std::string token;
  } without_cookie[] = {{"/api/items", "tok"}, {"/ai-api/chat", ""}, {"/ai-api/chat", "a\nb"}};
  for (const auto& c : without_cookie) {
    net::Request plain;
    host::add_user_token_cookie(plain, c.path, c.token);
    EXPECT_FALSE(plain.headers.contains("cookie")) << c.path << " " << c.token;
  }
}

// On an /ai-api path any non-empty token counts as carried. Elsewhere it counts only when the
// query's user_token is a string that equals the token exactly, so "TOK" and the number 12 do not.
// An empty token never counts.
TEST(CredentialCarried, NeedsTheTokenOnTheCookiePathOrInTheQuery) {
  const struct {
    std::string token;
    std::string path;
    std::optional<Json> query;
    bool carried;
  } cases[] = {
      {"tok", "/ai-api/x", std::nullopt, true},
      {"", "/ai-api/x", std::nullopt, false},
      {"tok", "/api/x", Json{{"user_token", "tok"}}, true},
      {"tok", "/api/x", Json{{"user_token", "tok2"}}, false},
      {"tok", "/api/x", Json{{"user_token", "TOK"}}, false},
      {"tok", "/api/x", std::nullopt, false},
      {"", "/api/x", Json{{"user_token", ""}}, false},
      {"12", "/api/x", Json{{"user_token", 12}}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::credential_carried(c.token, c.path, c.query), c.carried)
        << c.token << " " << c.path;
}

// request_timeout keeps 0 as 0 and defaults to 20 s. stream_inactivity treats 0 like absent and
// uses 60 s. Both saturate at the int64 maximum of milliseconds instead of overflowing.
TEST(TimeLimits, DefaultsAndSaturation) {
  const auto huge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(host::request_timeout(std::nullopt), 20000ms);
  EXPECT_EQ(host::request_timeout(0), 0ms);
  EXPECT_EQ(host::request_timeout(1500), 1500ms);
  EXPECT_EQ(host::request_timeout(huge).count(), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(host::stream_inactivity(std::nullopt), 60000ms);
  EXPECT_EQ(host::stream_inactivity(0), 60000ms);
  EXPECT_EQ(host::stream_inactivity(5000), 5000ms);
  EXPECT_EQ(host::stream_inactivity(huge).count(), std::numeric_limits<std::int64_t>::max());
}

// The steps compose in this order: trimmed method, sorted query, the page's cookies, the user
// token cookie for this /ai-api path, and a content type from the json body kind. The body is the
// compact JSON.
TEST(BuildProxyRequest, AssemblesEveryPartInOrder) {
  host::ProxyParts parts{.method = " post ",
                         .query = Json{{"b", 2}, {"a", "x"}},
                         .headers = Json{{"Cookie", "page=1"}},
                         .body_kind = "json",
                         .body = Json{{"a", 1}}};
  const auto request =
      host::build_proxy_request("http://127.0.0.1:1/ai-api/x", "/ai-api/x", parts, "tok", 3s);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->url, "http://127.0.0.1:1/ai-api/x");
  EXPECT_EQ(request->query, (Entries{{"a", "x"}, {"b", "2"}}));
  EXPECT_EQ(request->timeout, 3s);
  EXPECT_EQ(request->headers.entries(), (Entries{{"cookie", "page=1"},
                                                 {"cookie", "user_token=tok"},
                                                 {"content-type", "application/json"}}));
  EXPECT_EQ(request->body, R"({"a":1})");
}

// Each case has two faults, and the error of the earlier step wins: the method before the headers,
// then the headers before the multipart parts. The base64 part is refused with "Invalid padding".
TEST(BuildProxyRequest, EndsWithTheFirstFailingStep) {
  const auto bad_part = Json::array({{{"dataBase64", "aGk"}}});
  const struct {
    host::ProxyParts parts;
    std::string error;
  } cases[] = {
      {{.method = "", .headers = Json{{"X Y", "1"}}}, "invalid HTTP method"},
      {{.method = "GET",
        .headers = Json{{"X Y", "1"}},
        .body_kind = "multipart",
        .multipart = bad_part},
       "invalid HTTP header name"},
      {{.method = "GET", .body_kind = "multipart", .multipart = bad_part}, "Invalid padding"},
  };
  for (const auto& c : cases) {
    const auto request = host::build_proxy_request("http://h/api/x", "/api/x", c.parts, "", {});
    ASSERT_FALSE(request) << c.error;
    EXPECT_EQ(request.error(), c.error);
  }
}

} // namespace
