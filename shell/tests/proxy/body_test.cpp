/*
 * Tests host::proxy_body, which fills a net::Request's body and content-type from a body kind, an
 * optional JSON body and optional multipart parts. The boundary is random, so the helpers read a
 * built form back instead of comparing bytes. boundary_of takes the boundary from the header, and
 * parts_of splits the body into each part's head lines and content. Cases cover the json and text
 * kinds, a content type the page already set, how multipart parts are encoded, a fresh boundary
 * per request, and how one bad part makes the whole call fail and leaves the request untouched.
 */
#include "host/commands/http_body.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>
#include <vector>

namespace {

using Json = nlohmann::json;
using testing::ElementsAre;
using testing::MatchesRegex;

struct Part {
  std::vector<std::string> head_lines;
  std::string content;
  // The defaulted equality lets ElementsAre compare whole parts.
  bool operator==(const Part&) const = default;
};

// Records a failure when the header is not form-data with a boundary. It still returns whatever
// follows the prefix.
std::string boundary_of(const net::Request& request) {
  const std::string prefix = "multipart/form-data; boundary=";
  const auto content_type = std::string(request.headers.find("content-type").value_or(""));
  EXPECT_TRUE(content_type.starts_with(prefix)) << content_type;
  return content_type.substr(prefix.size());
}

// Reads a multipart/form-data body back into its parts.
std::vector<Part> parts_of(const std::string& body, const std::string& boundary) {
  std::vector<Part> parts;
  const std::string delimiter = "--" + boundary;
  std::size_t at = body.find(delimiter);
  // A well-formed form starts with its first delimiter at offset 0.
  EXPECT_EQ(at, 0u);
  for (;;) {
    at += delimiter.size();
    // After each delimiter comes either "--\r\n", which closes the form and must be its last four
    // bytes, or a CRLF that opens a part.
    if (body.compare(at, 4, "--\r\n") == 0) {
      EXPECT_EQ(at + 4, body.size());
      return parts;
    }
    EXPECT_EQ(body.compare(at, 2, "\r\n"), 0);
    const auto head_end = body.find("\r\n\r\n", at);
    // A part's head ends at the first blank line. Its content runs up to the CRLF before the next
    // delimiter, because that CRLF belongs to the delimiter and not to the content.
    const auto next = body.find("\r\n" + delimiter, head_end);
    if (head_end == std::string::npos || next == std::string::npos) {
      ADD_FAILURE() << "malformed form: " << body;
      return parts;
    }
    Part part;
    std::size_t line = at + 2;
    // Splits the head at each CRLF. head_end sits on the CRLF that ends the last head line, so the
    // loop stops there. For "--B\r\nH\r\n\r\nhi\r\n--B--\r\n", `at` is 3, the head is "H" and the
    // content is "hi".
    while (line < head_end) {
      const auto end = body.find("\r\n", line);
      part.head_lines.push_back(body.substr(line, end - line));
      line = end + 2;
    }
    part.content = body.substr(head_end + 4, next - head_end - 4);
    parts.push_back(std::move(part));
    // Skips the CRLF so that `at` points at the next delimiter again.
    at = next + 2;
  }
}

net::Request with_body(const std::optional<std::string>& kind, const std::optional<Json>& body,
                       const std::optional<Json>& multipart = std::nullopt,
                       std::optional<std::string> page_content_type = std::nullopt) {
  net::Request request;
  // A content type set beforehand stands for one the page chose, so the tests can see whether
  // proxy_body keeps it.
  if (page_content_type) {
    EXPECT_TRUE(request.headers.append("content-type", *page_content_type));
  }
  const auto built = host::proxy_body(request, kind, body, multipart);
  // A failed build is reported, but the request is still returned for the later checks.
  EXPECT_TRUE(built) << built.error();
  return request;
}

TEST(ProxyBody, JsonAndTextKinds) {
  const struct {
    std::optional<std::string> kind;
    std::optional<Json> body;
    std::optional<std::string> page_content_type;
    std::optional<std::string> sent;
    std::optional<std::string> content_type;
  } cases[] = {
      {"json", Json{{"a", 1}}, std::nullopt, R"({"a":1})", "application/json"},
      {"json", Json{{"a", 1}}, "text/plain", R"({"a":1})", "text/plain"},
      {"json", Json("abc"), std::nullopt, R"("abc")", "application/json"},
      {"json", Json(nullptr), std::nullopt, std::nullopt, std::nullopt},
      {"json", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"text", Json("abc"), std::nullopt, "abc", std::nullopt},
      {"text", Json("中文"), std::nullopt, "中文", std::nullopt},
      {"text", Json(12), std::nullopt, "12", std::nullopt},
      {"text", Json::array({1, "a"}), "text/csv", R"([1,"a"])", "text/csv"},
      {"text", Json(nullptr), std::nullopt, std::nullopt, std::nullopt},
      {"JSON", Json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt},
      {"form", Json{{"a", 1}}, std::nullopt, std::nullopt, std::nullopt},
      {"none", Json("abc"), std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, Json("abc"), std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto label = c.kind.value_or("(absent)") + " " + (c.body ? c.body->dump() : "(absent)");
    const auto request = with_body(c.kind, c.body, std::nullopt, c.page_content_type);
    EXPECT_EQ(request.body, c.sent) << label;
    const auto content_type = request.headers.find("content-type");
    EXPECT_EQ(content_type ? std::optional<std::string>(*content_type) : std::nullopt,
              c.content_type)
        << label;
    // Exactly one header when a content type is expected and none otherwise, so proxy_body adds no
    // other headers. Kinds are case-sensitive ("JSON" sends nothing), and unknown or absent kinds
    // send nothing. A null or absent body sends nothing, and text sends strings raw but dumps
    // other values.
    EXPECT_EQ(request.headers.entries().size(), c.content_type ? 1u : 0u) << label;
  }
}

TEST(ProxyBody, MultipartFormFromTheParts) {
  const auto parts = Json::parse(R"([
    {"field": "f", "filename": "", "contentType": "text/plain; charset=utf-8", "dataBase64": "aGk="},
    {"field": "file", "filename": "a \"b\".txt", "contentType": null, "dataBase64": "AAH/"},
    7
  ])");
  // A multipart build ignores `body` ("dropped"). The non-object entry 7 still becomes a part with
  // an empty name, an octet-stream type and empty content.
  const auto request = with_body("multipart", Json("dropped"), parts);
  const auto boundary = boundary_of(request);
  // The boundary is four groups of 16 lowercase hex digits joined by hyphens.
  EXPECT_THAT(boundary, MatchesRegex("[0-9a-f]{16}(-[0-9a-f]{16}){3}"));
  ASSERT_TRUE(request.body);
  // A null contentType becomes application/octet-stream. Quotes in a filename are written as %22,
  // and an empty filename leaves the filename parameter out.
  EXPECT_THAT(
      parts_of(*request.body, boundary),
      ElementsAre(Part{{R"(Content-Disposition: form-data; name="f")",
                        "Content-Type: text/plain; charset=utf-8"},
                       "hi"},
                  Part{{R"(Content-Disposition: form-data; name="file"; filename="a %22b%22.txt")",
                        "Content-Type: application/octet-stream"},
                       std::string("\x00\x01\xff", 3)},
                  Part{{R"(Content-Disposition: form-data; name="")",
                        "Content-Type: application/octet-stream"},
                       ""}));
}

// A parts value that is not an array, whether null or an object, gives a form with no parts. Each
// call draws its own boundary.
TEST(ProxyBody, MultipartWithoutAnArraySendsAnEmptyFormWithAFreshBoundary) {
  const auto first = with_body("multipart", std::nullopt, Json(nullptr));
  const auto second = with_body("multipart", std::nullopt, Json{{"field", "f"}});
  ASSERT_TRUE(first.body && second.body);
  EXPECT_TRUE(parts_of(*first.body, boundary_of(first)).empty());
  EXPECT_TRUE(parts_of(*second.body, boundary_of(second)).empty());
  EXPECT_NE(boundary_of(first), boundary_of(second));
}

TEST(ProxyBody, AFailingPartEndsTheWholeBody) {
  const struct {
    Json part;
    std::string error;
  } cases[] = {
      {{{"dataBase64", "aGk"}}, "Invalid padding"},
      {{{"dataBase64", "aG k"}}, "Invalid symbol 32, offset 2."},
      {{{"dataBase64", "aGk=\n"}}, "Invalid symbol 10, offset 4."},
      {{{"dataBase64", "aGl="}}, "Invalid last symbol 108, offset 2."},
      {{{"dataBase64", "a"}}, "Invalid input length: 1"},
      {{{"contentType", "text"}}, "builder error"},
  };
  // The first part is valid, so any failure comes from the second part. Yet the whole call fails
  // with that part's error text, and neither a body nor a content-type is set.
  for (const auto& c : cases) {
    net::Request request;
    const auto parts = Json::array({{{"field", "ok"}, {"dataBase64", "aGk="}}, c.part});
    const auto built = host::proxy_body(request, "multipart", std::nullopt, parts);
    ASSERT_FALSE(built) << c.part.dump();
    EXPECT_EQ(built.error(), c.error);
    EXPECT_FALSE(request.body);
    EXPECT_FALSE(request.headers.contains("content-type"));
  }
}

} // namespace
