#include "host/commands/http_request_building.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/commands/http_body.hpp"
#include "host/commands/http_path.hpp"

namespace host {

namespace {

constexpr std::uint64_t default_timeout_ms = 20000;
constexpr std::uint64_t default_inactivity_ms = 60000;

bool frames_the_request(std::string_view lower_name) {
  constexpr std::array<std::string_view, 8> framing = {
      "host", "content-length", "transfer-encoding", "connection", "upgrade",
      "te",   "trailer",        "keep-alive"};
  return std::ranges::find(framing, lower_name) != framing.end() ||
         lower_name.starts_with("proxy-");
}

std::chrono::milliseconds saturated_millis(std::uint64_t millis) {
  constexpr auto longest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(millis, longest)));
}

} // namespace

std::string_view backend_origin(const shell::Options& options) {
  std::string_view origin =
      options.backend_origin_arg ? *options.backend_origin_arg : default_backend_origin;
  while (origin.ends_with('/'))
    origin.remove_suffix(1);
  return origin;
}

std::expected<std::string, std::string> proxy_method(std::string_view method) {
  return net::parse_method(method);
}

net::Pairs proxy_query(const std::optional<Json>& query) {
  net::Pairs pairs;
  if (!query || !query->is_object())
    return pairs;
  for (const auto& [name, value] : query->items()) {
    if (value.is_null())
      continue;
    pairs.emplace_back(name, value.is_string() ? value.get<std::string>() : value.dump());
  }
  return pairs;
}

std::expected<void, std::string> proxy_headers(net::Request& request,
                                               const std::optional<Json>& headers) {
  if (!headers || !headers->is_object())
    return {};
  net::Headers collected;
  for (const auto& [name, value] : headers->items()) {
    if (!value.is_string())
      continue;
    if (auto added = collected.append(name, value.get_ref<const std::string&>()); !added)
      return added;
  }
  for (const auto& [name, value] : collected.entries())
    request.headers.remove(name);
  for (const auto& [name, value] : collected.entries()) {
    if (!frames_the_request(name))
      (void)request.headers.append(name, value);
  }
  return {};
}

void add_user_token_cookie(net::Request& request, std::string_view normalised_path,
                           std::string_view token) {
  if (token.empty() || !is_ai_api_path(normalised_path))
    return;
  // A token that cannot form a header value is left off; the request goes on without it.
  (void)request.headers.append("cookie", "user_token=" + std::string(token));
}

bool credential_carried(std::string_view token, std::string_view normalised_path,
                        const std::optional<Json>& query) {
  if (token.empty())
    return false;
  if (is_ai_api_path(normalised_path))
    return true;
  if (!query || !query->is_object())
    return false;
  const auto member = query->find("user_token");
  return member != query->end() && member->is_string() &&
         member->get_ref<const std::string&>() == token;
}

std::chrono::milliseconds request_timeout(std::optional<std::uint64_t> timeout_ms) {
  return saturated_millis(timeout_ms.value_or(default_timeout_ms));
}

std::chrono::milliseconds stream_inactivity(std::optional<std::uint64_t> inactivity_ms) {
  const auto chosen = inactivity_ms.value_or(0);
  return saturated_millis(chosen == 0 ? default_inactivity_ms : chosen);
}

std::expected<net::Request, std::string>
build_proxy_request(std::string url, std::string_view normalised_path, const ProxyParts& parts,
                    std::string_view token, std::optional<std::chrono::milliseconds> timeout) {
  auto method = proxy_method(parts.method);
  if (!method)
    return std::unexpected(std::move(method.error()));
  net::Request request;
  request.method = std::move(*method);
  request.url = std::move(url);
  request.query = proxy_query(parts.query);
  request.timeout = timeout;
  if (auto headers = proxy_headers(request, parts.headers); !headers)
    return std::unexpected(std::move(headers.error()));
  add_user_token_cookie(request, normalised_path, token);
  if (auto body = proxy_body(request, parts.body_kind, parts.body, parts.multipart); !body)
    return std::unexpected(std::move(body.error()));
  return request;
}

} // namespace host
