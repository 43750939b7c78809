#pragma once
// Request bodies of the form-data kind.

#include <expected>
#include <string>
#include <string_view>

namespace net {

// multipart/form-data (RFC 7578). The boundary is four random 64-bit numbers, each as 16
// lower-case hex digits, joined by "-"; every form gets a fresh one.
class MultipartForm {
public:
  MultipartForm();

  // "builder error" when the media type does not parse. An empty file name means none.
  std::expected<void, std::string> add_part(std::string_view field, std::string_view filename,
                                            std::string_view media_type, std::string_view content);

  const std::string& boundary() const { return boundary_; }
  // "multipart/form-data; boundary=<boundary>"
  std::string content_type() const;
  std::string body() const;

private:
  std::string boundary_;
  std::string parts_;
};

} // namespace net
