// Builds the backend proxy's upstream request from the parts that the page hands over, in one
// fixed order: method, URL and query, time-out, the page's headers, the login cookie, the body.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "net/http_types.hpp"
#include "shell/options.hpp"

namespace host {

using Json = nlohmann::json;

// Used when "--backend-origin" is not given.
inline constexpr std::string_view default_backend_origin = "https://backend.vornik.example";

// The origin of "--backend-origin" (a view into `options`), else the default, without its trailing
// "/"s; not validated (an origin that makes no URL fails the request when it is sent).
std::string_view backend_origin(const shell::Options& options);

// Trimmed and upper-cased when it is a token; else "invalid HTTP method".
std::expected<std::string, std::string> proxy_method(std::string_view method);

// The members of a query object in name order: texts as they are, null skipped, any other value
// as its compact JSON text. Anything but an object gives no pairs.
net::Pairs proxy_query(const std::optional<Json>& query);

// The text members of a headers object, in name order, replace the request's values of their
// names; other members are skipped. Headers that frame the request (Host, Content-Length,
// Transfer-Encoding, Connection, Upgrade, TE, Trailer, Keep-Alive, Proxy-*) are the client's
// own and are dropped. Fails with "invalid HTTP header name" or "failed to parse header value".
std::expected<void, std::string> proxy_headers(net::Request& request,
                                               const std::optional<Json>& headers);

// On "/ai-api/" paths a non-empty token goes along as one more Cookie value "user_token=<token>",
// unless it cannot form a header value.
void add_user_token_cookie(net::Request& request, std::string_view normalised_path,
                           std::string_view token);

// Whether the request carries the captured token: on "/ai-api/" paths as the cookie, elsewhere
// when the page put the same token into the query member "user_token".
bool credential_carried(std::string_view token, std::string_view normalised_path,
                        const std::optional<Json>& query);

// The page's parts of a proxied request; JSON null counts as absent.
struct ProxyParts {
  std::string method;
  std::optional<Json> query{};
  std::optional<Json> headers{};
  std::optional<std::string> body_kind{};
  std::optional<Json> body{};
  std::optional<Json> multipart{};
};

// `timeoutMs` of a one-shot request: 20000 ms when absent, 0 a time-out of zero.
std::chrono::milliseconds request_timeout(std::optional<std::uint64_t> timeout_ms);
// `inactivityTimeoutMs` of a stream: 60000 ms when absent or 0.
std::chrono::milliseconds stream_inactivity(std::optional<std::uint64_t> inactivity_ms);

// The request on `url` (the origin followed by the normalised path), or the text of the first
// step that failed. `token` is the captured login token, empty when there is none.
std::expected<net::Request, std::string>
build_proxy_request(std::string url, std::string_view normalised_path, const ProxyParts& parts,
                    std::string_view token, std::optional<std::chrono::milliseconds> timeout);

} // namespace host
