/*
 * Builds multipart/form-data bodies in memory. Each form draws its boundary once at construction.
 * add_part appends one complete part (delimiter, Content-Disposition, Content-Type, blank line,
 * content, CRLF) to a single growing string. body returns that string plus the closing delimiter
 * without changing it, so content_type and body may be called any number of times, and parts may
 * still be added afterwards.
 */
#include "net/multipart.hpp"
#include "net/http_types.hpp"

#include <cstdint>
#include <random>

namespace net {

namespace {

std::string random_boundary() {
  // Seeded once per thread from eight random_device draws, so threads neither share nor lock an
  // engine.
  thread_local std::mt19937_64 engine = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), device(), device(),
                       device(), device(), device(), device()};
    return std::mt19937_64(seed);
  }();
  constexpr std::string_view hex = "0123456789abcdef";
  std::string boundary;
  for (int number = 0; number < 4; ++number) {
    if (number > 0)
      boundary.push_back('-');
    const std::uint64_t value = engine();
    // Takes sixteen nibbles from the high end, so each number gives exactly 16 hex digits, leading
    // zeros included.
    for (int shift = 60; shift >= 0; shift -= 4)
      boundary.push_back(hex[(value >> shift) & 0xF]);
  }
  return boundary;
}

// As browsers write form-data names: a quote mark or a line break would end the header line.
std::string quoted_name(std::string_view name) {
  // For example, a"b becomes "a%22b".
  std::string out = "\"";
  for (const char c : name) {
    if (c == '"')
      out += "%22";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else
      out.push_back(c);
  }
  out.push_back('"');
  return out;
}

} // namespace

MultipartForm::MultipartForm() : boundary_(random_boundary()) {}

std::expected<void, std::string> MultipartForm::add_part(std::string_view field,
                                                         std::string_view filename,
                                                         std::string_view media_type,
                                                         std::string_view content) {
  // Checked before anything is written, so a rejected part leaves the body unchanged.
  if (!is_media_type(media_type))
    return std::unexpected(std::string("builder error"));
  parts_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + quoted_name(field);
  if (!filename.empty())
    parts_ += "; filename=" + quoted_name(filename);
  parts_ += "\r\nContent-Type: ";
  parts_ += media_type;
  parts_ += "\r\n\r\n";
  parts_ += content;
  // This CRLF precedes the next delimiter, whether that belongs to the next part or closes the
  // body.
  parts_ += "\r\n";
  return {};
}

std::string MultipartForm::content_type() const {
  return "multipart/form-data; boundary=" + boundary_;
}

std::string MultipartForm::body() const {
  // With no parts, the body is only this closing delimiter line.
  return parts_ + "--" + boundary_ + "--\r\n";
}

} // namespace net
