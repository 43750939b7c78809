/*
 * Checks the asset table generated from the built page against the files in the build's output
 * directory. read_file loads a built file byte for byte, and script_hash takes a SHA-256 digest,
 * base64-encodes it and wraps it as a quoted `'sha256-...'` source. The first test matches each
 * path to a role pattern in order, compares its decompressed contents with the built file and
 * checks the hashes for /index.html; the second serves the document and the stylesheet.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "framework/assets.hpp"
#include "page_assets.hpp"

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string script_hash(const std::string& plain) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  EXPECT_EQ(
      EVP_Digest(plain.data(), plain.size(), digest.data(), &digest_size, EVP_sha256(), nullptr),
      1);
  // 32 digest bytes encode to 44 characters plus the terminator EVP_EncodeBlock writes, so 64
  // bytes is ample; the returned length leaves the terminator out.
  std::array<unsigned char, 64> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), static_cast<int>(digest_size));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

// The table generated from this build's page: seven records in the page's order, each the very
// file of the build, and the five script hashes over the plain scripts.
TEST(PageAssets, HoldsOneBuildOfThePage) {
  const framework::AssetTable& table = page_assets();
  const auto paths = table.paths();
  // Each hashed name is eight characters from letters, digits, `_` and `-`, and the array's order
  // is the order paths() must return.
  const std::array<std::string, 7> roles = {"/index\\.html",
                                            "/assets/index-[A-Za-z0-9_-]{8}\\.css",
                                            "/assets/index-[A-Za-z0-9_-]{8}\\.js",
                                            "/assets/markdown-[A-Za-z0-9_-]{8}\\.js",
                                            "/assets/vendor-[A-Za-z0-9_-]{8}\\.js",
                                            "/assets/core-[A-Za-z0-9_-]{8}\\.js",
                                            "/assets/window-[A-Za-z0-9_-]{8}\\.js"};
  ASSERT_EQ(paths.size(), roles.size());
  for (std::size_t i = 0; i < roles.size(); ++i) {
    EXPECT_TRUE(std::regex_match(paths[i], std::regex(roles[i]))) << paths[i];
    const auto plain = table.get(paths[i]);
    ASSERT_TRUE(plain.has_value()) << paths[i];
    // substr(1) drops the leading slash; joining an absolute path would replace PAGE_DIST_DIR
    // instead of going under it.
    EXPECT_TRUE(*plain == read_file(std::filesystem::path(PAGE_DIST_DIR) / paths[i].substr(1)))
        << paths[i] << " differs from the built file";
  }

  // Main module, command API, component chunk, markdown chunk, window API.
  const std::array<const std::string*, 5> scripts = {&paths[2], &paths[5], &paths[4], &paths[3],
                                                     &paths[6]};
  const auto hashes = table.script_hashes_for("/index.html");
  ASSERT_EQ(hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    // 44 base64 characters plus the eight of `'sha256-` and the closing quote give 53.
    EXPECT_EQ(hashes[i].size(), 53u);
    EXPECT_EQ(hashes[i], script_hash(*table.get(*scripts[i]))) << *scripts[i];
  }
}

TEST(PageAssets, ServesTheDocumentAndItsStylesheet) {
  const framework::AssetTable& table = page_assets();
  const auto document = framework::serve_asset(table, "/");
  ASSERT_TRUE(document.has_value());
  EXPECT_EQ(document->content_type, "text/html");
  EXPECT_NE(document->body.find("<title>沃尼克侧边栏</title>"), std::string::npos);

  const std::string stylesheet = table.paths()[1];
  // A trailing slash still resolves to the stylesheet record.
  const auto served = framework::serve_asset(table, stylesheet + "/");
  ASSERT_TRUE(served.has_value());
  EXPECT_EQ(served->content_type, "text/css");
  EXPECT_TRUE(served->body == table.get(stylesheet));
}

} // namespace
