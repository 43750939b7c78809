/*
 * Table-driven checks of the proxy's answer helpers. They cover how a transport failure kind
 * becomes an error code, when a 401 counts as an expired login, and how an error body is trimmed
 * and clipped into a detail. They also cover how answer_text wraps a backend body into an object
 * holding generation, json and status. The nesting cases tie answer_text to text::json_depth_limit
 * and to the shell's own reader, text::read_json.
 */
#include "host/commands/http_answer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "text/json_reader.hpp"

namespace {

using Json = nlohmann::json;
using net::FailureKind;

// Builds `piece` repeated `times` times. Zero times gives an empty string.
std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
}

TEST(ProxyErrorCode, MapsEachFailureKindAndDropsTheClientsText) {
  const struct {
    FailureKind kind;
    std::string code;
  } cases[] = {
      {FailureKind::timeout, "timeout"},
      {FailureKind::inactivity, "timeout"},
      {FailureKind::connect, "upstream_unavailable"},
      {FailureKind::body, "bad_response"},
      {FailureKind::too_large, "response_too_large"},
      {FailureKind::other, "transport"},
  };
  // Each failure's text holds a URL with a user_token. Comparing the result with the bare code
  // shows that none of that text is carried into the result.
  for (const auto& c : cases)
    EXPECT_EQ(host::proxy_error_code({c.kind, "GET https://backend/x?user_token=secret"}), c.code);
}

TEST(IsAuthExpired, OnlyA401ThatCarriedTheCredential) {
  const std::string expired = R"({"message": "用户未登录"})";
  const struct {
    std::string path;
    bool carried;
    std::uint16_t status;
    std::string body;
    bool is_expired;
  } cases[] = {
      {"/ai-api/x", true, 401, "", true},
      {"/ai-api/x", true, 401, "<html>", true},
      {"/ai-api/x", false, 401, expired, false},
      {"/ai-api/x", true, 403, expired, false},
      {"/api/x", true, 401, expired, true},
      {"/api/x", true, 401, " {\"message\": \"\u3000用户未登录 \"} ", true},
      {"/api/x", true, 401, R"({"message": "用户没有权限"})", false},
      {"/api/x", true, 401, R"({"msg": "用户未登录"})", false},
      {"/api/x", true, 401, R"({"message": ["用户未登录"]})", false},
      {"/api/x", true, 401, R"(["用户未登录"])", false},
      {"/api/x", true, 401, "用户未登录", false},
      {"/api/x", true, 401, "\xEF\xBB\xBF" + expired, false},
      {"/api/x", false, 401, expired, false},
      {"/api/x", true, 200, expired, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::is_auth_expired(c.path, c.carried, c.status, c.body), c.is_expired)
        << c.path << " " << c.carried << " " << c.status << " " << c.body;
}

// Trims whitespace, U+3000 included, and keeps up to 4096 characters. Length is counted in
// characters, not bytes: 4096 copies of "中" (12288 bytes) stay whole. One character more, or 5000
// ASCII letters, gives the first 4096 followed by an ellipsis.
TEST(ClipDetail, TrimsAndCutsAtFourThousandNinetySixCharacters) {
  const auto exact = repeated("中", 4096);
  const struct {
    std::string body;
    std::string detail;
  } cases[] = {
      {"", ""},
      {" \r\n\u3000", ""},
      {"  not found \n", "not found"},
      {exact, exact},
      {"  " + exact + "  ", exact},
      {exact + "x", exact + "…"},
      {repeated("a", 5000), repeated("a", 4096) + "…"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::clip_detail(c.body), c.detail) << c.body.size();
}

TEST(AnswerText, ParsesTheWholeBodyOrKeepsItAsText) {
  const struct {
    std::string body;
    Json json;
  } cases[] = {
      {"", nullptr},
      {" \r\n\t\u3000", nullptr},
      {R"({"a": [1, 2]})", Json{{"a", {1, 2}}}},
      {"  \r\n{\"a\": 1} \n", Json{{"a", 1}}},
      {"12", 12},
      {"\"t\"", "t"},
      {"<html>hi</html>", "<html>hi</html>"},
      {"{\"a\": 1} x", "{\"a\": 1} x"},
      {"\u3000{}", "\u3000{}"},
      {"\xEF\xBB\xBF{}", "\xEF\xBB\xBF{}"},
      {std::string("{}\0x", 4), std::string("{}\0x", 4)},
      // Nesting deep enough to exhaust a stack when the answer is copied or written out.
      {repeated("[", 100000) + repeated("]", 100000),
       repeated("[", 100000) + repeated("]", 100000)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Json::parse(host::answer_text(3, 200, c.body)),
              (Json{{"generation", 3}, {"json", c.json}, {"status", 200}}))
        << c.body.substr(0, 100);
}

TEST(AnswerText, HandsAJsonBodyOnAsItCame) {
  // Builds the exact bytes expected when a parsed body is passed through.
  const auto answer = [](std::string_view json) {
    return R"({"generation":-1,"json":)" + std::string(json) + R"(,"status":404})";
  };
  const std::string body = R"({"b": 2.50, "a": [1e2, "\u00e9"], "b": 3})";
  EXPECT_EQ(host::answer_text(-1, 404, " \r\n" + body + "\n\t"), answer(body));
  // The answer object adds a level of its own.
  const auto deepest =
      repeated("[", text::json_depth_limit - 1) + repeated("]", text::json_depth_limit - 1);
  // json_depth_limit - 1 nested arrays plus the answer object's own level just reach the limit, so
  // the body still goes in as raw JSON.
  EXPECT_EQ(host::answer_text(-1, 404, deepest), answer(deepest));
}

TEST(AnswerText, StaysReadableByTheShellsOwnReaderAtAnyNesting) {
  for (const auto depth :
       {text::json_depth_limit - 1, text::json_depth_limit, text::json_depth_limit + 1}) {
    const auto body = repeated("[", depth) + repeated("]", depth);
    const auto answer = text::read_json(host::answer_text(0, 200, body));
    ASSERT_TRUE(answer) << depth;
    const auto& json = (*answer)["json"];
    // Below the limit the reader sees an array. At the limit and beyond, the body arrives as a
    // JSON string, so the whole answer stays readable by the shell.
    if (depth < text::json_depth_limit)
      EXPECT_TRUE(json.is_array()) << depth;
    else
      EXPECT_EQ(json, body) << depth;
  }
}

} // namespace
