#include "framework/gtk/web_window.hpp"

#include <gdk/gdkx.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>

#include "framework/gtk/ipc_script.hpp"
#include "framework/gtk/page_request.hpp"
#include "framework/navigation.hpp"
#include "framework/page_link.hpp"

namespace framework::gtk {
namespace {

// How long the main loop runs freely before a web process that seems stuck is judged: time for it
// to have the answers it waited for and to confirm what it took meanwhile.
constexpr auto web_process_turn = std::chrono::seconds(5);

// How long a stopped web process that was continued has to tell WebKit its id. Told, it ends by
// itself; ended untold, it takes the shell down. So the wait is ample: only a process that never
// runs again (frozen) is left to it.
constexpr guint time_to_tell_an_id_s = 30;

std::string random_token() {
  std::array<unsigned char, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const auto got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) {
      filled += static_cast<std::size_t>(got);
    }
  }
  std::string token;
  for (const auto byte : bytes) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", byte);
    token += hex.data();
  }
  return token;
}

// Relative addresses name files of the app scheme.
std::string page_address(const std::string& url) {
  const auto colon = url.find(':');
  const auto slash = url.find('/');
  if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
    return url;
  }
  return std::string(app_origin_prefix) + url.substr(url.starts_with('/') ? 1 : 0);
}

int logical(double pixels) {
  return std::max(1, static_cast<int>(std::lround(pixels)));
}

void set_geometry(GtkWidget* window, std::optional<LogicalSize> min,
                  std::optional<LogicalSize> max) {
  GdkGeometry geometry{};
  int hints = 0;
  if (min) {
    geometry.min_width = logical(min->width);
    geometry.min_height = logical(min->height);
    hints |= GDK_HINT_MIN_SIZE;
  }
  if (max) {
    geometry.max_width = logical(max->width);
    geometry.max_height = logical(max->height);
    hints |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry,
                                static_cast<GdkWindowHints>(hints));
}

void add_script(WebKitUserContentManager* content, const std::string& source,
                const char* const* allow_list) {
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

} // namespace

WebWindow::WebWindow(BackendHost& host, WebKitWebContext* context, const WindowSettings& settings,
                     PageLimits page_limits, std::function<void()> on_destroyed)
    : host_(host), label_(settings.label), start_address_(page_address(settings.url)),
      home_origin_(address_origin(start_address_)), init_scripts_(settings.init_scripts),
      page_limits_(page_limits), on_destroyed_(std::move(on_destroyed)),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), stack_(gtk_stack_new()),
      content_(webkit_user_content_manager_new()) {
  auto* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, settings.title.c_str());
  if (!settings.class_name.empty()) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gtk_window_set_wmclass(window, settings.class_name.c_str(), settings.class_name.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
  gtk_window_set_resizable(window, settings.resizable);
  gtk_window_set_decorated(window, settings.decorations);
  gtk_window_set_focus_on_map(window, settings.focused);
  gtk_window_set_accept_focus(window, settings.focusable);
  gtk_window_set_skip_taskbar_hint(window, settings.skip_taskbar);
  if (settings.skip_taskbar) {
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_UTILITY);
  }
  gtk_window_set_default_size(window, logical(settings.inner_size.width),
                              logical(settings.inner_size.height));
  if (settings.min_inner_size || settings.max_inner_size) {
    set_geometry(window_, settings.min_inner_size, settings.max_inner_size);
  }
  if (settings.position) {
    gtk_window_move(window, static_cast<int>(std::lround(settings.position->x)),
                    static_cast<int>(std::lround(settings.position->y)));
  }

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content_.get(), nullptr));
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));
  sender_.emplace(view, [this](std::size_t bytes) {
    if (page_) {
      page_->taken(bytes);
    }
  });
  if (!settings.drag_drop) {
    gtk_drag_dest_unset(GTK_WIDGET(view));
  }
  gtk_stack_add_named(GTK_STACK(stack_), GTK_WIDGET(view), "page");
  // Cut short where it does not fit, so that it never keeps the window from a small size.
  GtkWidget* placeholder = gtk_label_new(settings.reconnecting_text.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(placeholder), PANGO_ELLIPSIZE_END);
  gtk_stack_add_named(GTK_STACK(stack_), placeholder, "reconnecting");
  gtk_widget_show_all(stack_);
  gtk_stack_set_visible_child_name(GTK_STACK(stack_), "page");
  gtk_container_add(GTK_CONTAINER(window_), stack_);

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view, "create", G_CALLBACK(on_create), this);
  const std::string message_signal = "script-message-received::" + std::string(ipc_handler_name);
  g_signal_connect(content_.get(), message_signal.c_str(), G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(
      content_.get(), std::string(ipc_handler_name).c_str());

  gtk_widget_realize(window_);
  last_size_ = inner_size();
  if (settings.visible) {
    gtk_widget_show(window_);
  }
  if (settings.focused && settings.visible) {
    gtk_widget_grab_focus(GTK_WIDGET(view));
  }
  stuck_check_source_ = g_timeout_add_seconds(1, on_stuck_check, this);
  load_start_page();
}

WebWindow::~WebWindow() {
  for (const auto source : {reload_source_, stuck_source_, stuck_check_source_}) {
    if (source != 0) {
      g_source_remove(source);
    }
  }
  g_signal_handlers_disconnect_by_data(view_.get(), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  // A process stopped before it told its id would stay behind the window; WebKit cannot end it.
  // The live page's process is left to WebKit, so that the page hears it goes away.
  end_untold_processes();
  if (!destroyed_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  if (page_) {
    page_->close();
  }
}

std::expected<std::int64_t, Error> WebWindow::native_handle() const {
  GdkWindow* native = gtk_widget_get_window(window_);
  if (native == nullptr || !GDK_IS_X11_WINDOW(native)) {
    return std::unexpected(Error{ErrorCode::platform, "window " + label_ + " has no X11 window"});
  }
  return static_cast<std::int64_t>(gdk_x11_window_get_xid(native));
}

int WebWindow::scale() const {
  return std::max(1, gtk_widget_get_scale_factor(window_));
}

PhysicalSize WebWindow::inner_size() const {
  int width = 0;
  int height = 0;
  gtk_window_get_size(GTK_WINDOW(window_), &width, &height);
  return {static_cast<std::uint32_t>(width * scale()),
          static_cast<std::uint32_t>(height * scale())};
}

void WebWindow::set_inner_size(PhysicalSize size) {
  gtk_window_resize(GTK_WINDOW(window_), logical(static_cast<double>(size.width) / scale()),
                    logical(static_cast<double>(size.height) / scale()));
}

void WebWindow::set_size_limits(std::optional<PhysicalSize> min, std::optional<PhysicalSize> max) {
  const auto to_logical = [this](std::optional<PhysicalSize> size) -> std::optional<LogicalSize> {
    if (!size) {
      return std::nullopt;
    }
    return LogicalSize{static_cast<double>(size->width) / scale(),
                       static_cast<double>(size->height) / scale()};
  };
  set_geometry(window_, to_logical(min), to_logical(max));
}

void WebWindow::set_focusable(bool focusable) {
  gtk_window_set_accept_focus(GTK_WINDOW(window_), focusable);
}

std::expected<void, Error> WebWindow::start_resize_drag(ResizeEdge edge) {
  if (!gtk_widget_get_mapped(window_)) {
    return std::unexpected(Error{ErrorCode::platform, "window " + label_ + " is not shown"});
  }
  GdkDevice* pointer =
      gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
  int x = 0;
  int y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_resize_drag(
      GTK_WINDOW(window_), edge == ResizeEdge::east ? GDK_WINDOW_EDGE_EAST : GDK_WINDOW_EDGE_WEST,
      1, x, y, gtk_get_current_event_time());
  return {};
}

void WebWindow::prepare_next_page() {
  next_token_ = random_token();
  webkit_user_content_manager_remove_all_scripts(content_.get());
  const std::string allowed_origin = std::string(app_origin_prefix) + "*";
  const std::array<const char*, 2> allow_list = {allowed_origin.c_str(), nullptr};
  add_script(content_.get(), ipc_init_script(label_, next_token_), allow_list.data());
  for (const auto& script : init_scripts_) {
    add_script(content_.get(), script, nullptr);
  }
}

// The page's link is there before the load starts: a web process that stops or hangs before its
// document comes is judged as well. The load counts as started here, so that a process that dies
// before the load reaches it counts as dying soon after the load. The view's process, when it has
// none, is started within the load's call.
void WebWindow::load_start_page() {
  prepare_next_page();
  open_page();
  load_prepared_ = true;
  load_started_ = page_limits_.clock->monotonic_now();
  const auto before = web_process_children();
  webkit_web_view_load_uri(view_.get(), start_address_.c_str());
  std::erase_if(started_processes_, [](const auto& process) { return !process.running(); });
  for (const auto pid : web_process_children()) {
    if (std::ranges::find(before, pid) == before.end()) {
      started_processes_.emplace_back(pid);
    }
  }
}

void WebWindow::open_page() {
  if (page_) {
    page_->close();
  }
  token_ = next_token_;
  sender_->drop_waiting();
  const auto serial = ++page_serial_;
  auto link = std::make_shared<std::weak_ptr<PageLink>>();
  page_ = host_.open_page(
      label_,
      {.deliver = [this, serial](std::span<PageMessage> messages) { deliver(serial, messages); },
       .on_main_thread = true,
       .limits = page_limits_,
       .on_stuck = [this, link] { check_stuck(*link); }});
  *link = page_;
}

void WebWindow::check_stuck(const std::weak_ptr<PageLink>& link) {
  host_.post([this, link] {
    // A closed link may belong to a window that is gone.
    const auto page = link.lock();
    if (!page || !page->open() || stuck_source_ != 0) {
      return;
    }
    judge_after_a_turn();
  });
}

void WebWindow::judge_after_a_turn() {
  turn_started_ = std::chrono::steady_clock::now();
  stuck_source_ = g_timeout_add(
      static_cast<guint>(std::chrono::milliseconds(web_process_turn).count()),
      [](gpointer self) -> gboolean {
        static_cast<WebWindow*>(self)->end_stuck_process();
        return G_SOURCE_REMOVE;
      },
      this);
}

// The page comes back as after a crash, through the same limit on reloads.
void WebWindow::end_stuck_process() {
  stuck_source_ = 0;
  // A loop that stalled again meanwhile gave the web process no turn.
  if (std::chrono::steady_clock::now() - turn_started_ >
      web_process_turn + std::chrono::seconds(1)) {
    judge_after_a_turn();
    return;
  }
  if (!page_ || !page_->stuck()) {
    return;
  }
  std::fprintf(stderr, "the web process of window %s is ended: its page comes back\n",
               label_.c_str());
  end_started_processes();
}

void WebWindow::end_started_processes() {
  webkit_web_view_terminate_web_process(view_.get());
  end_untold_processes();
}

void WebWindow::end_untold_processes() {
  auto ending = std::make_unique<std::vector<WebProcessHandle>>(std::move(started_processes_));
  started_processes_.clear();
  for (const auto& process : *ending) {
    process.resume();
  }
  g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, time_to_tell_an_id_s,
      [](gpointer processes) -> gboolean {
        for (const auto& process : *static_cast<std::vector<WebProcessHandle>*>(processes)) {
          process.end();
        }
        return G_SOURCE_REMOVE;
      },
      ending.release(),
      [](gpointer processes) { delete static_cast<std::vector<WebProcessHandle>*>(processes); });
}

gboolean WebWindow::on_stuck_check(gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (window->page_) {
    window->page_->look();
  }
  window->reload_when_due();
  return G_SOURCE_CONTINUE;
}

// A reload that has to wait is looked at with the page, each second.
void WebWindow::reload_page() {
  if (reload_at_) {
    return;
  }
  const auto now = page_limits_.clock->monotonic_now();
  reload_at_ = crash_reloads_.book(load_started_, now);
  if (*reload_at_ <= now) {
    reload_source_ = g_idle_add(
        [](gpointer self) -> gboolean {
          auto* window = static_cast<WebWindow*>(self);
          window->reload_source_ = 0;
          window->reload_when_due();
          return G_SOURCE_REMOVE;
        },
        this);
  }
}

void WebWindow::reload_when_due() {
  if (reload_at_ && page_limits_.clock->monotonic_now() >= *reload_at_) {
    reload_at_.reset();
    load_start_page();
  }
}

void WebWindow::show_reconnecting(bool reconnecting) {
  gtk_stack_set_visible_child_name(GTK_STACK(stack_), reconnecting ? "reconnecting" : "page");
}

void WebWindow::deliver(std::uint64_t page_serial, std::span<PageMessage> messages) {
  if (page_serial == page_serial_) {
    sender_->send(messages);
  }
}

// The access gate: only the current page of our own scheme, proving its secret, may invoke.
void WebWindow::take_message(std::string_view text) {
  const char* uri = webkit_web_view_get_uri(view_.get());
  if (uri == nullptr || !std::string_view(uri).starts_with(app_origin_prefix) || !page_) {
    return;
  }
  auto request = read_page_request(text, token_);
  if (!request) {
    return;
  }
  if (!request->call) {
    page_->push({PageMessage::Kind::answer, request->answer_id, false,
                 Json(unreadable_request_text).dump()});
    return;
  }
  host_.invoke(page_, std::move(request->call->command), std::move(request->call->args),
               request->answer_id);
}

void WebWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->destroyed_ = true;
  const auto on_destroyed = window->on_destroyed_;
  on_destroyed();
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure* event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  const auto scale = window->scale();
  const PhysicalSize size{static_cast<std::uint32_t>(event->width * scale),
                          static_cast<std::uint32_t>(event->height * scale)};
  if (size.width != window->last_size_.width || size.height != window->last_size_.height) {
    window->last_size_ = size;
    window->host_.window_event(window->label_, {WindowEvent::Kind::resized, size});
  }
  return FALSE;
}

// A load's init scripts carry a fresh secret, in place long before its document can start; the
// page shown keeps its own secret and link until the load commits, so a load refused or
// cancelled on its way, even after its response was taken, changes nothing. A load of the start
// page (the window's first, and each after its process ended) has its scripts and link already.
void WebWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  if (event == WEBKIT_LOAD_STARTED) {
    window->load_started_ = window->page_limits_.clock->monotonic_now();
    if (!std::exchange(window->load_prepared_, false)) {
      window->prepare_next_page();
    }
  }
  if (event == WEBKIT_LOAD_COMMITTED && (!window->page_ || window->next_token_ != window->token_)) {
    window->open_page();
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    window->show_reconnecting(false);
  }
}

// The page went with its process (a crash, a kill): what waited for it is dropped, the window
// says it is reconnecting rather than show a picture of the page that is gone, and the page starts
// again.
void WebWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason,
                                      gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  window->show_reconnecting(true);
  window->host_.close_page(window->label_);
  window->page_.reset();
  window->sender_->drop_waiting();
  window->reload_page();
}

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer self) {
  auto* window = static_cast<WebWindow*>(self);
  switch (type) {
  case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
    // Frames of the page may show documents it makes itself; the window's own navigation to one
    // is refused when its response arrives, below.
    const std::string_view address = webkit_uri_request_get_uri(
        webkit_navigation_policy_decision_get_request(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    if (on_origin(window->home_origin_, address) || is_inline_document(address)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
    const std::string address = webkit_uri_request_get_uri(
        webkit_navigation_policy_decision_get_request(WEBKIT_NAVIGATION_POLICY_DECISION(decision)));
    webkit_policy_decision_ignore(decision);
    window->host_.new_window_requested(address);
    return TRUE;
  }
  case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) {
      return FALSE;
    }
    // Only a response taken here can replace the window's document; a refused one leaves the
    // page shown its link and what waits for it.
    const std::string_view address =
        webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!on_origin(window->home_origin_, address) ||
        !webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  }
  return FALSE;
}

// window.open: the webview wants a new view for it; it gets none.
GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  const std::string address =
      webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  static_cast<WebWindow*>(self)->host_.new_window_requested(address);
  return nullptr;
}

void WebWindow::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                  gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) {
    return;
  }
  const GCharPtr text(jsc_value_to_string(value));
  static_cast<WebWindow*>(self)->take_message(text.get());
}

} // namespace framework::gtk
