// The body of a proxied request, as the page describes it with a kind, a JSON body and parts.
#pragma once

#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "net/http_types.hpp"

namespace host {

// Kinds, case-sensitive: "json" (the compact JSON text; Content-Type "application/json" unless
// the request has one), "text" (a JSON text's characters, else the compact JSON text; no
// Content-Type), "multipart" (a form of the parts in `multipart`, each {field, filename,
// contentType, dataBase64}); any other kind, or none, gives no body. Fails with the Base64
// decoder's text or "builder error"; nothing is set then.
std::expected<void, std::string> proxy_body(net::Request& request,
                                            const std::optional<std::string>& body_kind,
                                            const std::optional<nlohmann::json>& body,
                                            const std::optional<nlohmann::json>& multipart);

} // namespace host
