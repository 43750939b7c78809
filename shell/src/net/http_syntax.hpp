#pragma once
// Pieces of the HTTP grammar (RFC 9110) used inside this folder.

#include <optional>
#include <string>
#include <string_view>

namespace net {

bool is_token(std::string_view text);

// The charset parameter of a Content-Type value that parses as a media type.
std::optional<std::string> content_type_charset(std::string_view content_type);

} // namespace net
