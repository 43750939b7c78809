/*
 * Tests the asset table and serve_asset against brotli records built in the test itself. A Fixture
 * compresses a small page's files with the real encoder, adds one record of junk bytes and one cut
 * short, and hands them with two script hashes to an AssetTable. The serving test walks request
 * paths and expects each body and content type, with unknown paths and undecodable records
 * answered by the index document. Further tests check the failure message when no index exists,
 * and the table's exact-key lookup, path order and hash list.
 */
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "framework/assets.hpp"

namespace {

using framework::AssetRecord;
using framework::AssetTable;
using framework::serve_asset;

// Sizes the buffer by the encoder's own bound plus a margin, then shrinks it to the size the
// encoder writes back through `size`; a failed compression fails the calling test through
// EXPECT_TRUE rather than stopping it.
std::vector<std::uint8_t> brotli(std::string_view plain) {
  std::vector<std::uint8_t> compressed(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
  std::size_t size = compressed.size();
  const bool ok = BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
      reinterpret_cast<const std::uint8_t*>(plain.data()), &size, compressed.data());
  EXPECT_TRUE(ok);
  compressed.resize(size);
  return compressed;
}

// Poorly compressible, so that both the compressed and the plain data span many buffers.
std::string noise(std::size_t size) {
  std::string text(size, '\0');
  // A fixed seed makes the noise identical on every run, so the truncated record below always
  // breaks at the same place.
  std::uint32_t state = 12345;
  for (auto& c : text) {
    state = state * 1664525u + 1013904223u;
    // Each byte is the top eight bits of a linear congruential state, which keeps the text
    // deterministic yet hard to compress.
    c = static_cast<char>(state >> 24);
  }
  return text;
}

// The leading newline stays in the served body, since the cases compare bytes exactly.
const std::string index_html = "\n<!doctype html><html lang=\"zh\"><div id=\"root\"></div></html>";
const std::string stylesheet = ":root {\n  --radius-sm: 4px;\n}\n";
const std::string main_script = "import './vendor.js';\n";
// The cases expect image/png for `/picture.bin`, which carries these bytes, while `/notes.txt`
// gets application/octet-stream.
const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";
const std::string big_script = noise(100'000);

// A small page: records as the table holds them, with one corrupt and one truncated record.
struct Fixture {
  struct Entry {
    std::string path;
    std::vector<std::uint8_t> data;
  };
  std::vector<Entry> entries;

  Fixture() {
    add("/index.html", brotli(index_html));
    add("/assets/index-abcdefgh.css", brotli(stylesheet));
    add("/assets/index-abcdefgh.js", brotli(main_script));
    add("/assets/big.js", brotli(big_script));
    add("/docs.html", brotli("<p>docs</p>"));
    add("/guide/index.html", brotli("<!DOCTYPE html><title>guide</title>"));
    add("/data.json", brotli(R"({"a":1})"));
    add("/logo.svg", brotli("<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>"));
    add("/table.csv", brotli("a,b\n1,2\n"));
    add("/favicon.ico", brotli("not really an icon"));
    add("/picture.bin", brotli(png));
    add("/notes.txt", brotli("plain notes"));
    // Five bytes that are not a valid brotli stream; the cases expect serving it to fall back to
    // the index.
    add("/broken.css", {0x12, 0x34, 0x56, 0x78, 0x9a});
    auto truncated = brotli(big_script);
    // Half of a stream that spans many buffers, so decoding starts well and fails only part way
    // through.
    truncated.resize(truncated.size() / 2);
    add("/truncated.js", truncated);
  }

  void add(std::string path, std::vector<std::uint8_t> data) {
    entries.push_back({std::move(path), std::move(data)});
  }

  // Builds a fresh table on each call from the entries in insertion order; the lookup test expects
  // paths() to keep that order.
  AssetTable table() const {
    std::vector<AssetRecord> records;
    for (const auto& entry : entries)
      records.push_back({entry.path, entry.data});
    // The lookup test expects both hashes back for /index.html.
    return AssetTable(records, {"'sha256-a'", "'sha256-b'"});
  }
};

struct ServeCase {
  std::string_view request;
  // Points at one of the expected strings, so the cases share the globals instead of copying the
  // large script.
  const std::string* body;
  std::string_view type;
};

TEST(ServeAsset, FindsFilesWithFallbacksAndTypes) {
  const Fixture fixture;
  const AssetTable table = fixture.table();
  const std::string docs = "<p>docs</p>";
  const std::string guide = "<!DOCTYPE html><title>guide</title>";
  const std::string json = R"({"a":1})";
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"></svg>";
  const std::string csv = "a,b\n1,2\n";
  const std::string icon = "not really an icon";
  const std::string notes = "plain notes";
  // Empty and root requests, trailing and doubled slashes and unknown routes such as `/orders/7`
  // all resolve; `/docs` finds `/docs.html` and `/guide` finds `/guide/index.html`.
  const ServeCase cases[] = {
      {"", &index_html, "text/html"},
      {"/", &index_html, "text/html"},
      {"/index.html", &index_html, "text/html"},
      {"/index.html/", &index_html, "text/html"},
      {"/orders/7", &index_html, "text/html"},
      {"/assets/index-abcdefgh.css", &stylesheet, "text/css"},
      {"/assets/index-abcdefgh.css/", &stylesheet, "text/css"},
      {"/assets//index-abcdefgh.css", &stylesheet, "text/css"},
      {"/assets/index-abcdefgh.js", &main_script, "text/javascript"},
      {"/assets/big.js", &big_script, "text/javascript"},
      {"/docs", &docs, "text/html"},
      {"/guide", &guide, "text/html"},
      {"/guide/", &guide, "text/html"},
      {"/data.json", &json, "application/json"},
      {"/logo.svg", &svg, "image/svg+xml"},
      {"/table.csv", &csv, "text/csv"},
      {"/favicon.ico", &icon, "image/vnd.microsoft.icon"},
      {"/picture.bin", &png, "image/png"},
      {"/notes.txt", &notes, "application/octet-stream"},
      // Records that do not decompress count as missing.
      {"/broken.css", &index_html, "text/html"},
      {"/truncated.js", &index_html, "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    const auto served = serve_asset(table, c.request);
    // ASSERT ends the test at the first missing result, so the lines below never dereference an
    // error.
    ASSERT_TRUE(served.has_value()) << served.error().message;
    EXPECT_EQ(served->content_type, c.type);
    EXPECT_TRUE(served->body == *c.body);
  }
}

TEST(ServeAsset, FailsWithoutAnIndexToFallBackTo) {
  const std::vector<std::uint8_t> css = brotli(stylesheet);
  // Only a stylesheet and no script hashes: any path that needs the index fails, while the
  // stylesheet is still served.
  const AssetTable table({{"/assets/index-abcdefgh.css", css}}, {});
  EXPECT_EQ(serve_asset(table, "/orders/7").error().message, "asset not found: /orders/7");
  // A default-constructed table holds nothing, so even the root request fails.
  EXPECT_EQ(serve_asset(AssetTable(), "/").error().message, "asset not found: /");
  EXPECT_EQ(serve_asset(table, "/assets/index-abcdefgh.css")->body, stylesheet);
}

TEST(AssetTable, AnswersExactKeysPathsAndScriptHashes) {
  const Fixture fixture;
  const AssetTable table = fixture.table();
  EXPECT_EQ(table.get("/assets/index-abcdefgh.css"), stylesheet);
  // Keys must match exactly, leading slash included.
  EXPECT_EQ(table.get("assets/index-abcdefgh.css"), std::nullopt);
  // get answers nothing for a record that fails to decompress, just as serving treats it as
  // missing.
  EXPECT_EQ(table.get("/broken.css"), std::nullopt);

  const auto paths = table.paths();
  // Every record is listed, broken ones included.
  ASSERT_EQ(paths.size(), fixture.entries.size());
  for (std::size_t i = 0; i < paths.size(); ++i)
    EXPECT_EQ(paths[i], fixture.entries[i].path);

  const std::vector<std::string> hashes = {"'sha256-a'", "'sha256-b'"};
  EXPECT_EQ(table.script_hashes_for("/index.html"), hashes);
}

} // namespace
