/*
 * Turns the page's description of a request body into the body and Content-Type of a
 * `net::Request`. `proxy_body` chooses by kind. For "multipart", `multipart_form` builds the form
 * one element at a time and reads each member through `part_member`. A Base64 or form failure
 * returns its text at once, before the request's headers or body are touched.
 */
#include "host/commands/http_body.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "net/multipart.hpp"
#include "text/text.hpp"

namespace host {

namespace {

using Json = nlohmann::json;

// A member that is not a text takes its default; so do all four of an element that is no object.
std::string part_member(const Json& element, std::string_view name, std::string_view fallback) {
  if (element.is_object()) {
    const auto member = element.find(name);
    if (member != element.end() && member->is_string())
      return member->get<std::string>();
  }
  return std::string(fallback);
}

std::expected<net::MultipartForm, std::string> multipart_form(const std::optional<Json>& parts) {
  net::MultipartForm form;
  // An absent or non-array parts value is no error. It gives a form with no parts, and that form's
  // content type and body are still set on the request.
  if (!parts || !parts->is_array())
    return form;
  for (const auto& element : *parts) {
    const auto content = text::decode_base64(part_member(element, "dataBase64", ""));
    // The first part that fails ends the build, and any parts already added are dropped along with
    // the form.
    if (!content)
      return std::unexpected(content.error());
    if (auto added = form.add_part(
            part_member(element, "field", ""), part_member(element, "filename", ""),
            part_member(element, "contentType", "application/octet-stream"), *content);
        !added)
      return std::unexpected(std::move(added.error()));
  }
  return form;
}

} // namespace

std::expected<void, std::string> proxy_body(net::Request& request,
                                            const std::optional<std::string>& body_kind,
                                            const std::optional<Json>& body,
                                            const std::optional<Json>& multipart) {
  const std::string_view kind = body_kind ? std::string_view(*body_kind) : "none";
  // A JSON null counts as no body, so "json" or "text" with null sends nothing; "multipart" never
  // looks at `body`.
  const bool has_body = body && !body->is_null();
  if (kind == "json" && has_body) {
    request.body = body->dump();
    if (!request.headers.contains("content-type"))
      (void)request.headers.append("content-type", "application/json");
  } else if (kind == "text" && has_body) {
    // A JSON string goes as its characters and anything else as compact JSON: "hi" sends hi, while
    // 42 sends 42.
    request.body = body->is_string() ? body->get<std::string>() : body->dump();
  } else if (kind == "multipart") {
    auto form = multipart_form(multipart);
    if (!form)
      return std::unexpected(std::move(form.error()));
    (void)request.headers.append("content-type", form->content_type());
    request.body = form->body();
  }
  return {};
}

} // namespace host
