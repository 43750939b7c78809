/*
 * Serves the embedded asset table to WebKit under the "app" scheme. Registration marks the scheme
 * secure and CORS-enabled and passes the table as the handler's data; each request is checked
 * against the app origin, looked up by path, and answered with the body, status 200 and its
 * content type, or failed.
 */
#include "framework/gtk/app_scheme.hpp"

#include <string>

#include <libsoup/soup.h>

#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/ipc_script.hpp"

namespace framework::gtk {
namespace {

// Every failure is reported as not found, whatever its cause.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& assets = *static_cast<const AssetTable*>(data);
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  const std::string path = webkit_uri_scheme_request_get_path(request);
  if (!uri.starts_with(app_origin_prefix)) {
    fail(request, "asset not found: " + uri);
    return;
  }
  auto served = serve_asset(assets, path);
  if (!served) {
    fail(request, served.error().message);
    return;
  }
  const auto size = static_cast<gint64>(served->body.size());
  // GLib copies the body into the GBytes, and the stream holds its own reference, so the local
  // reference is dropped at once.
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
  // The type must also sit in the headers: setting headers replaces the type set above.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", served->content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

} // namespace

void register_app_scheme(WebKitWebContext* context, const AssetTable& assets) {
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "app");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");
  // No destroy notify is given, so the table must outlive the web context; the cast only fits the
  // untyped data slot, and serve reads it as const.
  webkit_web_context_register_uri_scheme(context, "app", serve, const_cast<AssetTable*>(&assets),
                                         nullptr);
}

} // namespace framework::gtk
