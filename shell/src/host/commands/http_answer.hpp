// How the backend proxy reads what comes back: failure codes, the expiry test, the page's texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "net/http_types.hpp"

namespace host {

// Far above any real answer of the backend: a body past it is refused, never gathered.
inline constexpr std::size_t proxy_body_limit = 16 * 1024 * 1024;

// "timeout", "upstream_unavailable", "bad_response", "response_too_large" (a body past
// `proxy_body_limit`) or "transport"; the client's own text, which may hold the URL, is dropped.
std::string proxy_error_code(const net::Failure& failure);

// Whether a 401 means that the credential the request carried has expired: always on "/ai-api/"
// paths, elsewhere when the body's "message" is "用户未登录".
bool is_auth_expired(std::string_view normalised_path, bool credential_carried,
                     std::uint16_t status, std::string_view body_text);

// The "detail" of a refused stream: the trimmed body, cut to 4096 characters and "…" when longer.
std::string clip_detail(std::string_view body_text);

// The text of a one-shot answer, {"generation", "json", "status"}. Its "json" is null for a blank
// body; the body as it came (less the white space around it) when the whole body is one JSON
// document nested less deep than the JSON reader's limit; else the body as a JSON string.
std::string answer_text(std::int64_t generation, std::uint16_t status, std::string_view body_text);

} // namespace host
