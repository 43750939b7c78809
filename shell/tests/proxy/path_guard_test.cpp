#include "host/commands/http_path.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathGuard, NormalisesAdmittedPaths) {
  const struct {
    std::string path;
    std::string normalised;
  } cases[] = {
      {"/api/items/x", "/api/items/x"},
      {"/api/v2/order-items_3~a?page=1", "/api/v2/order-items_3~a?page=1"},
      {"/api/items/x/", "/api/items/x"},
      {"/api/./items", "/api/items"},
      {"/api/a/../b", "/api/b"},
      {"/api/./x/../y", "/api/y"},
      {"/api/../ai-api/items/x", "/ai-api/items/x"},
      {"/ai-api/chat/stream", "/ai-api/chat/stream"},
      // Escapes that hide no separator or dot segment stay as written.
      {"/api/items/%E4%B8%AD", "/api/items/%E4%B8%AD"},
      {"/api/a%2e", "/api/a%2e"},
      {"/api/x?a=1#f", "/api/x?a=1#f"},
      // Query and fragment are not resolved: a server never takes them for path segments.
      {"/api/x/?a=/../b", "/api/x?a=/../b"},
      {"/api/a/../b#/../c", "/api/b#/../c"},
      {"/api/a;v=1/b", "/api/a;v=1/b"},
  };
  for (const auto& c : cases) {
    const auto normalised = host::check_proxy_path(c.path);
    ASSERT_TRUE(normalised) << c.path;
    EXPECT_EQ(*normalised, c.normalised) << c.path;
  }
}

TEST(PathGuard, RefusesEverythingElseWithBadPath) {
  const std::string refused[] = {
      "", "api/items", "/", "/api", "/api/", "/ai-api", "/API/items", "/other/x", "/api-v2/x",
      "/api/../../x", "/..", "/api//x", "/api/x//", "/api\\x", "/api/user@host", "/api/a:b",
      // A guard that only looks at the literal text would let these through: servers and URL
      // parsers decode escapes before resolving dot segments and separators.
      "/api/%2e%2e/internal", "/ai-api/%2E%2E/x", "/ai-api/.%2e/x", "/api/%2e/x", "/api/a%2fb",
      "/api/a%2Fb", "/api/a%5cb", "/api/a%0ab", "/api/a%00",
      // The same behind a query, a fragment or ";" parameters, which servers strip first.
      "/ai-api/%2e%2e?x", "/api/..#frag", "/ai-api/.%2E?", "/api/..;/admin", "/api/x/.;/y",
      "/ai-api/%2e%2e;v=1/x", "/api/..%3b/x", "/api/x/..?/../../y",
      // Raw control characters could split the request line.
      "/api/x\r\nHost: evil", "/api/x\ty", std::string("/api/x\0y", 8), "/api/x\x7f"};
  for (const auto& path : refused) {
    const auto normalised = host::check_proxy_path(path);
    ASSERT_FALSE(normalised) << path;
    EXPECT_EQ(normalised.error(), "bad_path") << path;
  }
}

} // namespace
