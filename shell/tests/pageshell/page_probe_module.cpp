// A GTK module that the real-shell tests load into the unchanged shell (GTK_MODULES): it lets a
// test run a script in the page of any web view of the process, named by its top-level X window,
// and read the view's load history, over a loopback socket whose port it writes to the file
// named by VORNIK_PAGE_PROBE. One JSON request per line, one JSON answer per line:
//   {"op":"views"}                          -> [{"window": <xid>, "uri": ...}]
//   {"op":"run","window":<xid>,"body":...}  -> the value of `body` run as an async function
//   {"op":"loads","window":<xid>}           -> ["started <uri>", "committed <uri>", ...]
// An answer is {"ok":true,"value":...} or {"ok":false,"error":"..."}.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// One entry per load event, as "<event> <uri>", oldest first.
struct ViewRecord {
  std::vector<std::string> loads;
};

// Registry of every web view that has emitted a load event, keyed by the view pointer. It is a
// function-local static, so it exists before the first hook call.
std::map<WebKitWebView*, ViewRecord>& views() {
  static std::map<WebKitWebView*, ViewRecord> records;
  return records;
}

// The X window id of the view's top-level widget, or 0 when the toplevel has no native window yet
// or that window is not an X11 window.
std::int64_t window_of(WebKitWebView* view) {
  GdkWindow* native = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  return native != nullptr && GDK_IS_X11_WINDOW(native)
             ? static_cast<std::int64_t>(gdk_x11_window_get_xid(native))
             : 0;
}

// Linear search: the first registered view whose toplevel matches wins.
WebKitWebView* view_in(std::int64_t window) {
  for (const auto& [view, record] : views()) {
    if (window_of(view) == window) {
      return view;
    }
  }
  return nullptr;
}

// One client connection. It holds its own reference to the socket connection and owns the line
// reader; `close_connection` releases both and frees the struct.
struct Connection {
  GSocketConnection* socket;
  GDataInputStream* input;
};

void read_next(Connection* connection);

void close_connection(Connection* connection) {
  g_object_unref(connection->input);
  g_object_unref(connection->socket);
  delete connection;
}

// Writes one answer line synchronously and only then starts reading the next request, so each
// connection has at most one request in flight. Invalid UTF-8 in strings is replaced instead of
// throwing, and a failed write ends the connection.
void answer(Connection* connection, const Json& reply) {
  const auto line = reply.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
  GOutputStream* output = g_io_stream_get_output_stream(G_IO_STREAM(connection->socket));
  if (!g_output_stream_write_all(output, line.data(), line.size(), nullptr, nullptr, nullptr)) {
    close_connection(connection);
    return;
  }
  read_next(connection);
}

Json failed(std::string error) {
  return {{"ok", false}, {"error", std::move(error)}};
}


// Completion of a "run" request. It can come long after `handle` returned, since the script may
// await clicks or timers.
void on_run_done(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                          result, &error);
  // A thrown error or a rejected promise arrives as a null value, and its GError message goes into
  // the answer.
  if (value == nullptr) {
    const std::string message = error != nullptr ? error->message : "the script failed";
    g_clear_error(&error);
    answer(connection, failed(message));
    return;
  }
  // An `undefined` result is answered as JSON null; any other value goes through its JSON text.
  gchar* text = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
  g_object_unref(value);
  Json reply{{"ok", true}, {"value", nullptr}};
  if (text != nullptr) {
    reply["value"] = Json::parse(text, nullptr, false);
    g_free(text);
  }
  answer(connection, reply);
}

void handle(Connection* connection, const Json& request) {
  const auto op = request.value("op", "");
  if (op == "views") {
    Json list = Json::array();
    for (const auto& [view, record] : views()) {
      const char* uri = webkit_web_view_get_uri(view);
      list.push_back({{"window", window_of(view)}, {"uri", uri != nullptr ? uri : ""}});
    }
    answer(connection, {{"ok", true}, {"value", list}});
    return;
  }
  // Every op other than "views" names a window; a request without "window" looks up window 0.
  WebKitWebView* view = view_in(request.value("window", std::int64_t{0}));
  if (view == nullptr) {
    answer(connection, failed("no web view in that window"));
  } else if (op == "loads") {
    answer(connection, {{"ok", true}, {"value", views()[view].loads}});
  } else if (op == "run") {
    const auto body = request.value("body", "");
    // Runs `body` as an async function body with no arguments. The answer is sent from
    // `on_run_done`, which also resumes reading.
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, nullptr,
        on_run_done, connection);
  } else {
    answer(connection, failed("unknown op"));
  }
}

void on_line(GObject* source, GAsyncResult* result, gpointer data) {
  auto* connection = static_cast<Connection*>(data);
  gsize length = 0;
  gchar* line = g_data_input_stream_read_line_finish_utf8(G_DATA_INPUT_STREAM(source), result,
                                                          &length, nullptr);
  // Null means end of stream or a read error; either one closes the connection.
  if (line == nullptr) {
    close_connection(connection);
    return;
  }
  const auto request = Json::parse(std::string(line, length), nullptr, false);
  g_free(line);
  if (!request.is_object()) {
    // A malformed line gets an error answer, and the connection keeps reading.
    answer(connection, failed("a request is one JSON object per line"));
    return;
  }
  handle(connection, request);
}

void read_next(Connection* connection) {
  g_data_input_stream_read_line_async(connection->input, G_PRIORITY_DEFAULT, nullptr, on_line,
                                      connection);
}

// Takes its own reference to the connection; returning TRUE tells the socket service that the
// connection was handled.
gboolean on_incoming(GSocketService*, GSocketConnection* socket, GObject*, gpointer) {
  auto* connection =
      new Connection{G_SOCKET_CONNECTION(g_object_ref(socket)),
                     g_data_input_stream_new(g_io_stream_get_input_stream(G_IO_STREAM(socket)))};
  read_next(connection);
  return TRUE;
}

// Listens on 127.0.0.1 once the process shows its first web view.
void start_listening() {
  // Only the first call with the environment variable set opens the listener; without the
  // variable, loads are still recorded but nothing listens.
  static bool started = false;
  const char* port_file = std::getenv("VORNIK_PAGE_PROBE");
  if (started || port_file == nullptr) {
    return;
  }
  started = true;
  GSocketService* service = g_socket_service_new();
  // Port 0 lets the system choose a free port, which is read back from the bound address.
  GSocketAddress* address = g_inet_socket_address_new_from_string("127.0.0.1", 0);
  GSocketAddress* bound = nullptr;
  if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                     G_SOCKET_PROTOCOL_TCP, nullptr, &bound, nullptr)) {
    g_object_unref(address);
    return;
  }
  g_object_unref(address);
  const auto port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_signal_connect(service, "incoming", G_CALLBACK(on_incoming), nullptr);
  g_socket_service_start(service);
  // The port is written to a temporary file that is then renamed over the target, so a reader
  // polling for the file never sees it half written.
  const std::string temporary = std::string(port_file) + ".tmp";
  std::ofstream(temporary) << port << "\n";
  std::rename(temporary.c_str(), port_file);
}

// Weak-reference callback: it drops the record once the view is finalized, so the registry keeps
// no dangling keys.
void forget_view(gpointer, GObject* gone) {
  views().erase(reinterpret_cast<WebKitWebView*>(gone));
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&values[0]));
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&values[1]));
  start_listening();
  // The weak reference is added only on a view's first event, so `forget_view` runs once per view.
  if (!views().contains(view)) {
    g_object_weak_ref(G_OBJECT(view), forget_view, nullptr);
  }
  const char* uri = webkit_web_view_get_uri(view);
  // Indexed by the load event, in the order of WebKit's WebKitLoadEvent values.
  const char* names[] = {"started", "redirected", "committed", "finished"};
  views()[view].loads.push_back(std::string(names[event]) + " " + (uri != nullptr ? uri : ""));
  // Returning TRUE keeps the emission hook installed for later emissions.
  return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  // The webview's helper processes start GTK too; they need no probe.
  g_unsetenv("GTK_MODULES");
  // Referencing the class registers the web view type and its signals, so the lookup below
  // succeeds before any view exists.
  g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
  // The hook sees "load-changed" from every web view in the process, including views made later.
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                             on_load_changed, nullptr, nullptr);
}
