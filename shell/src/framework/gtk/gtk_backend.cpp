#include "framework/gtk/gtk_backend.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/app_scheme.hpp"
#include "framework/gtk/glib_handles.hpp"
#include "framework/gtk/wake_source.hpp"
#include "framework/gtk/web_sandbox.hpp"
#include "framework/gtk/web_window.hpp"

namespace framework::gtk {
namespace {

struct MainLoopUnref {
  void operator()(GMainLoop* loop) const { g_main_loop_unref(loop); }
};

class GtkBackend final : public Backend {
public:
  explicit GtkBackend(PageLimits page_limits) : page_limits_(page_limits) {}

  std::string_view runtime_name() const override { return "webkitgtk"; }

  std::expected<void, Error> start(BackendHost& host) override {
    // Without its module the web process cannot hand messages to the page.
    if (!std::filesystem::is_regular_file(PAGE_EXTENSION_FILE)) {
      return std::unexpected(
          Error{ErrorCode::platform,
                std::string("the web process module is missing: ") + PAGE_EXTENSION_FILE});
    }
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      return std::unexpected(Error{ErrorCode::platform, "cannot open the X display"});
    }
    if (const auto refusal = sandbox_refusal(webkit_bubblewrap)) {
      std::fprintf(stderr, "web pages run without a sandbox: %s\n", refusal->c_str());
    } else {
      sandboxed_ = true;
    }
    host_ = &host;
    loop_.reset(g_main_loop_new(nullptr, FALSE));
    wake_source_ = std::make_unique<WakeSource>(host);
    return {};
  }

  void wake() override {
    if (wake_source_) {
      wake_source_->wake();
    }
  }

  void run_loop() override {
    if (!quit_) {
      g_main_loop_run(loop_.get());
    }
    // WebKit lets go of its objects only on the thread that made them, and a worker may hold the
    // application's last handle.
    windows_.clear();
    contexts_.clear();
  }

  void quit() override {
    quit_ = true;
    g_main_loop_quit(loop_.get());
  }

  std::expected<void, Error> create_window(const WindowSettings& settings) override {
    auto* context = context_for(settings.data_dir.value_or(""));
    windows_.emplace(settings.label,
                     std::make_unique<WebWindow>(*host_, context, settings, page_limits_,
                                                 [this, label = settings.label] { gone(label); }));
    return {};
  }

  std::expected<std::int64_t, Error> native_handle(std::string_view label) override {
    return window(label).native_handle();
  }

  std::expected<PhysicalSize, Error> inner_size(std::string_view label) override {
    return window(label).inner_size();
  }

  std::expected<void, Error> set_inner_size(std::string_view label, PhysicalSize size) override {
    window(label).set_inner_size(size);
    return {};
  }

  std::expected<void, Error> set_size_limits(std::string_view label,
                                             std::optional<PhysicalSize> min,
                                             std::optional<PhysicalSize> max) override {
    window(label).set_size_limits(min, max);
    return {};
  }

  std::expected<void, Error> set_focusable(std::string_view label, bool focusable) override {
    window(label).set_focusable(focusable);
    return {};
  }

  std::expected<void, Error> start_resize_drag(std::string_view label, ResizeEdge edge) override {
    return window(label).start_resize_drag(edge);
  }

  std::expected<void, Error> destroy(std::string_view label) override {
    gtk_widget_destroy(window(label).widget());
    return {};
  }

private:
  // The framework calls only with labels of windows that exist.
  WebWindow& window(std::string_view label) { return *windows_.find(label)->second; }

  void gone(const std::string& label) {
    windows_.erase(label);
    host_->window_destroyed(label);
  }

  // One web context per data folder, so each folder keeps its own storage; none is ephemeral.
  WebKitWebContext* context_for(const std::string& data_dir) {
    auto& context = contexts_[data_dir];
    if (!context) {
      const GObjectPtr<WebKitWebsiteDataManager> data(
          data_dir.empty()
              ? webkit_website_data_manager_new_ephemeral()
              : webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                "base-cache-directory", data_dir.c_str(), nullptr));
      context.reset(webkit_web_context_new_with_website_data_manager(data.get()));
      webkit_web_context_set_web_extensions_directory(
          context.get(), std::filesystem::path(PAGE_EXTENSION_FILE).parent_path().c_str());
      if (sandboxed_) {
        webkit_web_context_set_sandbox_enabled(context.get(), TRUE);
        for (const auto& path : sandbox_paths(PAGE_EXTENSION_FILE)) {
          webkit_web_context_add_path_to_sandbox(context.get(), path.c_str(), TRUE);
        }
      }
      register_app_scheme(context.get(), host_->context().assets);
    }
    return context.get();
  }

  const PageLimits page_limits_;
  BackendHost* host_ = nullptr;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  std::unique_ptr<WakeSource> wake_source_;
  bool quit_ = false;
  // Whether the web processes run in WebKit's sandbox (when the machine can give one).
  bool sandboxed_ = false;
  std::map<std::string, GObjectPtr<WebKitWebContext>> contexts_;
  // Declared last so that the windows close first.
  std::map<std::string, std::unique_ptr<WebWindow>, std::less<>> windows_;
};

} // namespace

std::unique_ptr<Backend> make_backend(PageLimits page_limits) {
  // WebKit's DMA-BUF renderer lets go of an idle page's picture, so an area that another X window
  // (a tooltip, a window passing by) uncovers stays blank until the page draws again; the other
  // renderer keeps it and shows it again. A choice the user made stands.
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
  return std::make_unique<GtkBackend>(page_limits);
}

} // namespace framework::gtk
