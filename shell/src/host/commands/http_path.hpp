// The path guard of the backend proxy: only paths under "/api/" and "/ai-api/" leave the shell.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace host {

// The path with its "." and ".." segments resolved and a trailing "/" removed, or "bad_path"
// when it is not a plain absolute path under "/api/" or "/ai-api/". The guard decides on the
// part before the first "?" or "#"; query and fragment follow the result as written. Escapes
// stay as written, but a segment whose escapes or ";" parameters hide a "/", a "\", a control
// character or a whole "." or ".." segment is refused, so that no server resolving them can
// lead the request (and its cookie) elsewhere.
std::expected<std::string, std::string> check_proxy_path(std::string_view path);

// Whether the normalised path is one that the shell attaches the login cookie to.
bool is_ai_api_path(std::string_view normalised_path);

} // namespace host
