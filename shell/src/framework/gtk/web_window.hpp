// One toplevel window with its web view, and the page that the view currently shows.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/backend.hpp"
#include "framework/crash_reloads.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/page_sender.hpp"
#include "framework/gtk/web_process_handles.hpp"

namespace framework::gtk {

class WebWindow {
public:
  // `on_destroyed` runs once the native window is gone (this object may be deleted by it).
  WebWindow(BackendHost& host, WebKitWebContext* context, const WindowSettings& settings,
            PageLimits page_limits, std::function<void()> on_destroyed);
  ~WebWindow();
  WebWindow(const WebWindow&) = delete;
  WebWindow& operator=(const WebWindow&) = delete;

  GtkWidget* widget() const { return window_; }
  std::expected<std::int64_t, Error> native_handle() const;
  PhysicalSize inner_size() const;
  void set_inner_size(PhysicalSize size);
  void set_size_limits(std::optional<PhysicalSize> min, std::optional<PhysicalSize> max);
  void set_focusable(bool focusable);
  std::expected<void, Error> start_resize_drag(ResizeEdge edge);

private:
  static void on_destroy(GtkWidget* widget, gpointer self);
  static gboolean on_configure(GtkWidget* widget, GdkEventConfigure* event, gpointer self);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static void on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                    gpointer self);
  static void on_script_message(WebKitUserContentManager* manager, WebKitJavascriptResult* result,
                                gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);

  // The init scripts for the next document, with a fresh secret.
  void prepare_next_page();
  // The document the scripts were prepared for replaces the page: a new page link.
  void open_page();
  // Loads the start page, its scripts and page link made ready first.
  void load_start_page();
  // After the web process ended: the page loads anew, as at the window's start, when the limit on
  // reloads lets it.
  void reload_page();
  // The booked reload, once its time has come.
  void reload_when_due();
  // The placeholder in place of a page that is gone, or the view once a page has loaded.
  void show_reconnecting(bool reconnecting);
  // Any thread: the page's link found it stuck. The web process may have been waiting on the main
  // thread (a synchronous call of its page) and could not confirm: it gets a turn with the loop
  // running freely, and a page still stuck after that has its process ended.
  void check_stuck(const std::weak_ptr<PageLink>& link);
  void judge_after_a_turn();
  void end_stuck_process();
  // Ends the page's process and those started for the window's loads so far.
  void end_started_processes();
  // Continues the processes started for the window's loads so far, so that one whose id WebKit
  // never learnt tells it and ends, and ends any that has not once it has had the time to tell.
  void end_untold_processes();
  // Each second: the page's link judges it, and asks it to confirm when it has been quiet.
  static gboolean on_stuck_check(gpointer self);
  void take_message(std::string_view text);
  void deliver(std::uint64_t page_serial, std::span<PageMessage> messages);
  int scale() const;

  BackendHost& host_;
  const std::string label_;
  const std::string start_address_;
  // The page stays on the origin its window was opened on.
  const std::string home_origin_;
  const std::vector<std::string> init_scripts_;
  const PageLimits page_limits_;
  std::function<void()> on_destroyed_;
  GtkWidget* window_;
  // Holds the view and the placeholder shown while the window has no live page.
  GtkWidget* stack_;
  GObjectPtr<WebKitUserContentManager> content_;
  GObjectPtr<WebKitWebView> view_;
  // Declared after the view it sends to.
  std::optional<PageSender> sender_;
  bool destroyed_ = false;
  // The next load's scripts and page link are in place already.
  bool load_prepared_ = false;
  PhysicalSize last_size_;
  // The secret of the page shown, and the one the init scripts give the next document.
  std::string token_;
  std::string next_token_;
  CrashReloads crash_reloads_{3, std::chrono::minutes(1), std::chrono::seconds(10)};
  // When the latest load started, and when the page of a process that ended loads again.
  concurrency::MonotonicTime load_started_{};
  std::optional<concurrency::MonotonicTime> reload_at_;
  guint reload_source_ = 0;
  guint stuck_source_ = 0;
  std::chrono::steady_clock::time_point turn_started_;
  guint stuck_check_source_ = 0;
  std::shared_ptr<PageLink> page_;
  std::uint64_t page_serial_ = 0;
  // The web processes (or their sandbox's launchers) started for the window's loads, running or
  // not.
  std::vector<WebProcessHandle> started_processes_;
};

} // namespace framework::gtk
