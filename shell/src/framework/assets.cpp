/*
 * Serves the embedded page from brotli-compressed records. serve_asset normalises a request path
 * and tries a fixed list of candidate keys built by asset_key. The first record that
 * AssetTable::get finds and decompresses is returned, with its content type taken from sniffing
 * the body, or else from the request's file extension. Records are searched linearly and
 * decompressed afresh on each lookup.
 */
#include "framework/assets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <memory>
#include <ranges>
#include <utility>

#include <brotli/decode.h>

namespace framework {
namespace {

constexpr std::size_t buffer_size = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* decoder) const { BrotliDecoderDestroyInstance(decoder); }
};
using Decoder = std::unique_ptr<BrotliDecoderState, DecoderDeleter>;

// Streams through 4,096-byte buffers; nothing when the data is not one complete brotli stream.
std::optional<std::string> decompress(std::span<const std::uint8_t> compressed) {
  // Created with default allocators; if creation fails, the result is nothing.
  Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder)
    return std::nullopt;
  std::string plain;
  // The compressed size is only a first guess for the output; append grows the string as needed.
  plain.reserve(compressed.size());
  std::array<std::uint8_t, buffer_size> output;
  std::span<const std::uint8_t> unread = compressed;
  const std::uint8_t* next_in = nullptr;
  std::size_t available_in = 0;
  for (;;) {
    // Input is fed in slices of at most 4,096 bytes, and a new slice is taken only after the
    // decoder consumed the last; 10,000 bytes go in as 4,096, 4,096 and 1,808.
    if (available_in == 0 && !unread.empty()) {
      available_in = std::min(buffer_size, unread.size());
      next_in = unread.data();
      unread = unread.subspan(available_in);
    }
    std::uint8_t* next_out = output.data();
    std::size_t available_out = output.size();
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(
        decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    // The bytes written this round are kept before the result decides what happens next.
    plain.append(reinterpret_cast<const char*>(output.data()), output.size() - available_out);
    switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      return plain;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      // The decoder wants more, but every byte was already handed over, so the stream ended early.
      if (unread.empty() && available_in == 0)
        return std::nullopt; // truncated
      break;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      // The output buffer filled; the next round reuses it at full size with the same input.
      break;
    case BROTLI_DECODER_RESULT_ERROR:
      return std::nullopt;
    }
  }
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::ranges::equal(text.substr(0, prefix.size()), prefix, [](char a, char b) {
           // Only the text is folded to upper case, because the prefixes are already written in
           // upper case, so "<html " matches "<HTML".
           return std::toupper(static_cast<unsigned char>(a)) == b;
         });
}

// The leading markup by which browsers recognise an HTML document, after any white space; each
// must be followed by a space or ">".
bool looks_like_html(std::string_view data) {
  static constexpr std::array<std::string_view, 17> openings = {"<!DOCTYPE HTML",
                                                                "<HTML",
                                                                "<HEAD",
                                                                "<SCRIPT",
                                                                "<IFRAME",
                                                                "<H1",
                                                                "<DIV",
                                                                "<FONT",
                                                                "<TABLE",
                                                                "<A",
                                                                "<STYLE",
                                                                "<TITLE",
                                                                "<B",
                                                                "<BODY",
                                                                "<BR",
                                                                "<P",
                                                                "<!--"};
  // Leading white space is skipped; empty or all-white-space data is not HTML.
  const std::size_t start = data.find_first_not_of(" \t\n\f\r");
  if (start == std::string_view::npos)
    return false;
  data.remove_prefix(start);
  return std::ranges::any_of(openings, [data](std::string_view opening) {
    // The opening must be followed by a space or ">" within the data: "<p>" matches, while "<Px"
    // and a bare "<P" do not.
    return starts_with_ignoring_case(data, opening) && data.size() > opening.size() &&
           (data[opening.size()] == ' ' || data[opening.size()] == '>');
  });
}

std::optional<std::string_view> sniffed_type(std::string_view data) {
  using namespace std::string_view_literals;
  if (looks_like_html(data))
    return "text/html";
  if (data.starts_with("\x89PNG\r\n\x1a\n"sv))
    return "image/png";
  if (data.starts_with("\xff\xd8\xff"sv))
    return "image/jpeg";
  if (data.starts_with("GIF87a"sv) || data.starts_with("GIF89a"sv))
    return "image/gif";
  // Twelve bytes are required so that the four bytes at offset 8 exist.
  if (data.starts_with("RIFF"sv) && data.size() >= 12 && data.substr(8, 4) == "WEBP"sv)
    return "image/webp";
  if (data.starts_with("\x00\x00\x01\x00"sv))
    return "image/vnd.microsoft.icon";
  if (data.starts_with("PK\x03\x04"sv))
    return "application/zip";
  if (data.starts_with("\x1f\x8b\x08"sv))
    return "application/gzip";
  return std::nullopt;
}

std::string_view type_by_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> types = {{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".ico", "image/vnd.microsoft.icon"},
      {".csv", "text/csv"},
  }};
  // Without "/", rfind gives npos and npos + 1 wraps to 0, so the whole path is the name;
  // "a/b.tar.gz" gives ".gz", which is unknown and falls to octet-stream.
  const std::string_view name = path.substr(path.rfind('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view extension = name.substr(dot);
    for (const auto& [known, type] : types) {
      if (extension == known)
        return type;
    }
  }
  return "application/octet-stream";
}

// "/" in front of the path's parts joined with "/".
std::string asset_key(std::string_view path) {
  std::string key;
  // Empty parts are dropped, so "a//b/" becomes "/a/b", and an empty or all-slash path becomes
  // "/".
  for (const auto part : std::views::split(path, '/')) {
    if (part.empty())
      continue;
    key += '/';
    key.append(part.begin(), part.end());
  }
  return key.empty() ? "/" : key;
}

} // namespace

AssetTable::AssetTable(std::vector<AssetRecord> records, std::vector<std::string> script_hashes)
    : records_(std::move(records)), script_hashes_(std::move(script_hashes)) {}

std::optional<std::string> AssetTable::get(std::string_view key) const {
  // Exact, case-sensitive match on the stored path; with duplicate keys, the first record wins.
  const auto record = std::ranges::find(records_, key, &AssetRecord::path);
  if (record == records_.end())
    return std::nullopt;
  return decompress(record->brotli);
}

std::vector<std::string> AssetTable::paths() const {
  std::vector<std::string> paths;
  paths.reserve(records_.size());
  for (const auto& record : records_)
    paths.emplace_back(record.path);
  return paths;
}

std::vector<std::string> AssetTable::script_hashes_for(std::string_view /*page_path*/) const {
  // Every page has the global hashes only: the document carries no inline script.
  return script_hashes_;
}

std::expected<ServedAsset, Error> serve_asset(const AssetTable& table,
                                              std::string_view request_path) {
  std::string_view path = request_path;
  if (path.ends_with('/'))
    path.remove_suffix(1);
  // One trailing slash is dropped and an empty path means index.html, so "/docs/" becomes "docs",
  // and both "" and "/" become "index.html".
  std::string relative = path.empty() ? "index.html" : std::string(path);
  if (relative.starts_with('/'))
    relative.erase(0, 1);

  // Tried in order: "docs" tries "/docs", "/docs.html", "/docs/index.html" and then "/index.html",
  // so an unknown path gets the root page while that page exists.
  const std::array candidates = {asset_key(relative), asset_key(relative + ".html"),
                                 asset_key(relative + "/index.html"), asset_key("index.html")};
  for (const auto& key : candidates) {
    if (auto body = table.get(key)) {
      // Sniffing wins over the extension, which comes from the requested path, not the matched
      // key: "/docs" served from "/docs.html" is text/html only if the body sniffs as HTML.
      const auto type = sniffed_type(*body).value_or(type_by_extension(relative));
      return ServedAsset{std::string(type), std::move(*body)};
    }
  }
  // Reached only when no candidate, the root index included, was found and decompressed.
  return std::unexpected(
      Error{ErrorCode::asset_not_found, "asset not found: " + std::string(request_path)});
}

} // namespace framework
