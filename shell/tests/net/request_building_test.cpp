/*
 * Table-driven checks of request building. Method parsing and header appends yield either a value
 * or a failure text, and the tests compare both against one expected column. Media types follow
 * HTTP syntax, form encoding follows HTML forms, and multipart bodies are compared byte for byte
 * with the full expected layout.
 */
#include "net/http_types.hpp"
#include "net/multipart.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using Pairs = net::Pairs;

// Methods are trimmed, including non-ASCII white space, then upper-cased; what remains must
// consist only of token characters, so inner spaces, line breaks, "(" and non-ASCII bytes fail.
TEST(ParseMethod, TrimsUpperCasesAndRequiresAToken) {
  const struct {
    std::string input;
    std::string result;
  } cases[] = {
      {" post ", "POST"},
      {"get", "GET"},
      {"\u3000patch\t", "PATCH"},
      {"m-search", "M-SEARCH"},
      {"GET\n", "GET"},
      {"", "invalid HTTP method"},
      {"   ", "invalid HTTP method"},
      {"GE T", "invalid HTTP method"},
      {"GE\nT", "invalid HTTP method"},
      {"get(", "invalid HTTP method"},
      {"\xC3\xA9", "invalid HTTP method"},
  };
  for (const auto& c : cases) {
    const auto method = net::parse_method(c.input);
    // One column serves for both outcomes: the parsed method on success, the failure text
    // otherwise.
    EXPECT_EQ(method ? *method : method.error(), c.result) << c.input;
  }
}

TEST(Headers, ValidatesNamesAndValues) {
  const struct {
    std::string name;
    std::string value;
    std::string failure; // empty: accepted
  } cases[] = {
      {"X-Token", "a\tb", ""},
      {"x", "\xE4\xB8\xAD", ""},
      {"x", "", ""},
      {"", "v", "invalid HTTP header name"},
      {"bad name", "v", "invalid HTTP header name"},
      {"x:y", "v", "invalid HTTP header name"},
      {"\xC3\xA9", "v", "invalid HTTP header name"},
      {"x", "a\nb", "failed to parse header value"},
      {"x", "a\rb", "failed to parse header value"},
      {"x", std::string("a\0b", 3), "failed to parse header value"},
      {"x", "a\x7F", "failed to parse header value"},
  };
  for (const auto& c : cases) {
    net::Headers headers;
    const auto appended = headers.append(c.name, c.value);
    EXPECT_EQ(appended ? "" : appended.error(), c.failure) << c.name << ": " << c.value;
    // A refused append leaves the headers untouched, so exactly one entry exists only after an
    // accepted one.
    EXPECT_EQ(headers.entries().size(), c.failure.empty() ? 1u : 0u);
  }
}

TEST(Headers, KeepsOrderAndRepeatsAndMatchesNamesInAnyCase) {
  net::Headers headers;
  ASSERT_TRUE(headers.append("Cookie", "a=1"));
  ASSERT_TRUE(headers.append("X-Other", "x"));
  ASSERT_TRUE(headers.append("COOKIE", "b=2"));
  // Names are stored lower-cased, while order and repeated names are kept, and find returns the
  // first match.
  EXPECT_EQ(headers.entries(), (Pairs{{"cookie", "a=1"}, {"x-other", "x"}, {"cookie", "b=2"}}));
  EXPECT_EQ(headers.find("cOOkie"), "a=1");
  // remove drops every entry with the name, not only the first one.
  headers.remove("cookie");
  EXPECT_EQ(headers.entries(), (Pairs{{"x-other", "x"}}));
  EXPECT_FALSE(headers.contains("Cookie"));
}

TEST(MediaType, FollowsTheHttpGrammar) {
  // Accepted: quoted parameter values containing an escaped quote, a trailing semicolon, spaces
  // before the semicolon and +-suffixed subtypes.
  for (const char* valid :
       {"text/plain", "text/plain; charset=utf-8", "application/octet-stream", "TEXT/Plain",
        "multipart/form-data; boundary=\"a b\\\"c\"", "text/plain;", "text/plain ;charset=x",
        "text/plain; a=1;b=2", "application/vnd.api+json"})
    EXPECT_TRUE(net::is_media_type(valid)) << valid;
  for (const char* invalid :
       {"", "text", "text/", "/plain", "text/plain; charset",
        "text/plain; charset=", "text/plain; =x", " text/plain", "text/plain charset=x",
        "text/plain; charset=\"x", "text/pl ain", "text/plain\r\nx: y", "text/plain; a=b c"})
    EXPECT_FALSE(net::is_media_type(invalid)) << invalid;
}

TEST(FormUrlencode, EncodesPairsAsHtmlFormsDo) {
  EXPECT_EQ(net::form_urlencode({}), "");
  EXPECT_EQ(net::form_urlencode({{"a", "x"}, {"b", "1"}, {"d", "true"}}), "a=x&b=1&d=true");
  // A space becomes "+", and "&", "=", "+" and "%" itself are percent-encoded, so the result
  // decodes back unambiguously.
  EXPECT_EQ(net::form_urlencode({{"q", "a b&c=d+e%"}}), "q=a+b%26c%3Dd%2Be%25");
  // "*", "-", "." and "_" pass through, but "~" is encoded, as in HTML form encoding.
  EXPECT_EQ(net::form_urlencode({{"\xE4\xB8\xAD", "~*-._"}}), "%E4%B8%AD=%7E*-._");
  // An empty name and an empty value still yield the "=" separator.
  EXPECT_EQ(net::form_urlencode({{"", ""}}), "=");
}

TEST(MultipartForm, WritesRfc7578Parts) {
  net::MultipartForm form;
  // The boundary is four dash-separated groups of 16 lower-case hex digits.
  EXPECT_THAT(form.boundary(), testing::MatchesRegex("[0-9a-f]{16}(-[0-9a-f]{16}){3}"));
  EXPECT_EQ(form.content_type(), "multipart/form-data; boundary=" + form.boundary());

  // Six bytes holding a NUL, CRLF and a dash run must appear unchanged inside the body.
  const std::string binary("\0\r\n--x", 6);
  // An empty file name means the part carries no filename parameter at all.
  ASSERT_TRUE(form.add_part("f", "", "text/plain; charset=utf-8", "hi"));
  ASSERT_TRUE(form.add_part("file", "a.png", "image/png", binary));
  // Quote, CR and LF in a name or file name are percent-encoded, while the other bytes pass
  // through.
  ASSERT_TRUE(form.add_part("q\"\r\n\xE4\xB8\xAD", "x\"y", "application/octet-stream", ""));
  const auto dash = "--" + form.boundary();
  EXPECT_EQ(form.body(), dash +
                             "\r\n"
                             "Content-Disposition: form-data; name=\"f\"\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n\r\n"
                             "hi\r\n" +
                             dash +
                             "\r\n"
                             "Content-Disposition: form-data; name=\"file\"; "
                             "filename=\"a.png\"\r\n"
                             "Content-Type: image/png\r\n\r\n" +
                             binary + "\r\n" + dash +
                             "\r\n"
                             "Content-Disposition: form-data; name=\"q%22%0D%0A\xE4\xB8\xAD\"; "
                             "filename=\"x%22y\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n"
                             "\r\n" +
                             dash + "--\r\n");
}

TEST(MultipartForm, RefusesABadMediaTypeAndDrawsAFreshBoundaryPerForm) {
  net::MultipartForm form;
  // A refused part leaves the body holding only the closing delimiter.
  EXPECT_EQ(form.add_part("f", "", "text", "x").error(), "builder error");
  EXPECT_EQ(form.body(), "--" + form.boundary() + "--\r\n");
  // Each form draws its own boundary, so two new forms differ.
  EXPECT_NE(net::MultipartForm().boundary(), net::MultipartForm().boundary());
}

} // namespace
