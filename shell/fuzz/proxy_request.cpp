// The proxy's request building: the first line is the page's path, the rest a JSON object of
// the page's parts ("method", "query", "headers", "bodyKind", "body", "multipart") and the
// captured "token". A built request carries no header that frames the request and no header value
// that could end its line; the login cookie goes only where the guard admitted an "/ai-api/"
// path, and the target stays below the admitted prefix, query pairs included.
#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "host/commands/http_path.hpp"
#include "host/commands/http_request_building.hpp"
#include "server_path.hpp"

namespace {

constexpr std::string_view origin = "https://backend.vornik.example";

std::optional<fuzz::Json> member(const fuzz::Json& parts, const char* name) {
  const auto found = parts.find(name);
  if (found == parts.end() || found->is_null())
    return std::nullopt;
  return *found;
}

std::string text_member(const fuzz::Json& parts, const char* name, std::string fallback) {
  const auto value = member(parts, name);
  return value && value->is_string() ? value->get<std::string>() : fallback;
}

bool frames_the_request(std::string_view name) {
  for (const auto framing : {"host", "content-length", "transfer-encoding", "connection", "upgrade",
                             "te", "trailer", "keep-alive"}) {
    if (name == framing)
      return true;
  }
  return name.starts_with("proxy-");
}

std::vector<std::string> cookies(const net::Request& request) {
  std::vector<std::string> values;
  for (const auto& [name, value] : request.headers.entries()) {
    if (name == "cookie")
      values.push_back(value);
  }
  return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [path, rest] = fuzz::split_first_line(fuzz::text_of(data, size));
  const auto checked = host::check_proxy_path(path);
  auto parts_json = text::read_json(rest);
  if (!checked || !parts_json || !parts_json->is_object())
    return 0;
  const auto& parts_object = *parts_json;
  host::ProxyParts parts{.method = text_member(parts_object, "method", "GET"),
                         .query = member(parts_object, "query"),
                         .headers = member(parts_object, "headers"),
                         .body_kind = std::nullopt,
                         .body = member(parts_object, "body"),
                         .multipart = member(parts_object, "multipart")};
  if (const auto kind = member(parts_object, "bodyKind"); kind && kind->is_string())
    parts.body_kind = kind->get<std::string>();
  const auto token = text_member(parts_object, "token", "");

  const auto url = std::string(origin) + *checked;
  const auto request = host::build_proxy_request(url, *checked, parts, token, std::nullopt);
  if (!request)
    return 0;
  FUZZ_CHECK(request->url == url);
  for (const auto& [name, value] : request->headers.entries()) {
    FUZZ_CHECK(!frames_the_request(name));
    FUZZ_CHECK(value.find_first_of("\r\n") == std::string::npos);
    FUZZ_CHECK(value.find('\0') == std::string::npos);
  }
  // What the token adds is the shell's login cookie; the page may send cookies of its own.
  const auto without_token = host::build_proxy_request(url, *checked, parts, "", std::nullopt);
  FUZZ_CHECK(without_token);
  if (cookies(*without_token) != cookies(*request))
    FUZZ_CHECK(host::is_ai_api_path(*checked));
  fuzz::check_resolves_below_prefix(origin, *checked, request->query);
  return 0;
}
