#include "host/commands/page_events.hpp"

#include <string_view>

#include <nlohmann/json.hpp>

#include "context/identity.hpp"
#include "host/commands/credential_commands.hpp"
#include "host/host_events.hpp"
#include "host/link/collector_forward.hpp"
#include "host/link/collector_tasks.hpp"
#include "host/link/draft_phase.hpp"
#include "host/link/feed_reset.hpp"
#include "host/link/heartbeat.hpp"
#include "host/link/snapshot.hpp"
#include "host/payload_members.hpp"
#include "shell/prefs.hpp"
#include "shell/size_limits.hpp"
#include "sync/poisoned_lock_text.hpp"
#include "win/discovery.hpp"

namespace host {

namespace {

using Json = nlohmann::json;
using Outcome = std::expected<void, std::string>;

struct PageEvent {
  const framework::App& app;
  async::Runtime& runtime;
  shell::ShellState& shell;
  HostState& host;
  const shell::Options& options;
  const std::string& label;
  bool reloaded_page;
  std::string_view type;
  const Json& payload;
};

const std::string* non_empty_text(const Json& payload, std::string_view name) {
  const auto* text = payload_text(payload, name);
  return text != nullptr && !text->empty() ? text : nullptr;
}

// The calling window's entry, when it follows a chat window of a known process.
std::optional<shell::SidebarTarget> followed_target(const PageEvent& event) {
  auto target = event.shell.sidebars.target(event.label).value_or(std::nullopt);
  if (!target || target->target_hwnd == 0 || target->pid == 0) {
    return std::nullopt;
  }
  return target;
}

// A page that starts anew in its window (after a crash, a hang, a reload) no longer knows the
// customer it showed: it is told again what the collector last recognised in its chat window.
Outcome on_ready(const PageEvent& event) {
  auto init = emit_toolbar_init(event.app, event.shell, event.host.link(), event.options,
                                event.label, std::nullopt);
  if (init && event.reloaded_page) {
    resend_window_recognition(event.app, event.shell, event.host.link(), event.label);
  }
  return init;
}

Outcome on_login(const PageEvent& event) {
  const auto* token = non_empty_text(event.payload, "token");
  if (token == nullptr) {
    return {};
  }
  start_cred_sync(
      event.app, event.runtime,
      Json{{"action", "set"}, {"token", *token}, {"user", payload_member(event.payload, "user")}},
      std::nullopt);
  return {};
}

Outcome on_logout(const PageEvent& event) {
  const auto generation = event.host.credentials().generation();
  start_cred_sync(event.app, event.runtime, clear_body(generation, "logout"), generation);
  return {};
}

Outcome on_auth_expired(const PageEvent& event) {
  const auto generation = as_i64(payload_member(event.payload, "expected_generation"));
  if (!generation || *generation < 0) {
    return {};
  }
  start_cred_sync(event.app, event.runtime, clear_body(*generation, "expired"), *generation);
  return {};
}

Outcome on_upgrade(const PageEvent& event) {
  const auto* action = payload_text(event.payload, "action");
  forward_to_collector(event.app, event.runtime, "/local/upgrade",
                       Json{{"action", action != nullptr ? *action : "check"}});
  return {};
}

Outcome on_perf(const PageEvent& event) {
  const auto target = followed_target(event);
  if (!target || !as_i64(payload_member(event.payload, "seq")) ||
      non_empty_text(event.payload, "outcome") == nullptr) {
    return {};
  }
  auto body = event.payload;
  body["hwnd"] = target->target_hwnd;
  body["pid"] = target->pid;
  body["hostVersion"] = context::app_version;
  start_perf_report(event.app, event.runtime, std::move(body));
  return {};
}

// Stored under "default" only, so every sidebar created later starts in the last chosen state.
Outcome remember_collapse(shell::ShellState& shell, bool collapsed) {
  auto prefs = shell.prefs.lock();
  if (prefs.poisoned()) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  prefs->collapsed["default"] = collapsed;
  shell::save_prefs(prefs->width, prefs->collapsed);
  return {};
}

void round_corners(const framework::App& app, std::optional<shell::WindowHandle> sidebar,
                   bool collapsed) {
  const auto system = app.state<win::WindowSystem>();
  if (sidebar && system->is_window(*sidebar)) {
    (void)win::set_corner_preference(*system, *sidebar, collapsed ? 1 : 0);
  }
}

Outcome on_set_collapsed(const PageEvent& event) {
  const auto& member = payload_member(event.payload, "collapsed");
  const bool collapsed = member.is_boolean() && member.get<bool>();
  const auto change = event.shell.sidebars.set_collapsed(event.label, collapsed);
  if (!change) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  if (change->changed) {
    if (auto remembered = remember_collapse(event.shell, collapsed); !remembered) {
      return remembered;
    }
    shell::apply_size_limits(event.app, event.label, collapsed);
    round_corners(event.app, change->sidebar_hwnd, collapsed);
    send_heartbeat_now(event.app);
  }
  return records::emit_host_event(event.app, event.label, "toolbar.collapsed",
                                  Json{{"collapsed", collapsed}});
}

Outcome on_open_external(const PageEvent& event) {
  const auto* url = payload_text(event.payload, "url");
  if (url == nullptr || !(url->starts_with("https://") || url->starts_with("http://"))) {
    return {};
  }
  win::open_url(*event.app.state<win::WindowSystem>(), *url);
  return {};
}

// Draft and media requests: refused with a failure event unless the window follows a chat
// window, its process is bound and a login is held.
Outcome on_request(const PageEvent& event) {
  const auto* req_id = non_empty_text(event.payload, "reqId");
  if (req_id == nullptr) {
    return {};
  }
  const auto target = event.shell.sidebars.target(event.label).value_or(std::nullopt);
  if (!target || target->target_hwnd <= 0 || target->pid == 0) {
    emit_draft_failure(event.app, event.label, *req_id, event.type, "unregistered_window",
                       event.host.credentials().generation());
    return {};
  }
  const auto generation = event.host.credentials().generation();
  const char* refusal = !event.host.link().current_binding(target->pid) ? "no_binding"
                        : !event.host.credentials().current_token()     ? "no_auth"
                                                                        : nullptr;
  if (refusal != nullptr) {
    emit_draft_failure(event.app, event.label, *req_id, event.type, refusal, generation);
    return {};
  }
  const bool media = event.type == "toolbar.media.request";
  event.host.link().add_pending_request(*req_id, event.label, media ? "media" : "draftgen",
                                        generation);
  forward_to_collector(event.app, event.runtime, media ? "/local/media" : "/local/draftgen",
                       build_forward_body(target->target_hwnd, target->pid, event.payload));
  return {};
}

// The pending request stays: the collector's outcome for it still ends it.
Outcome on_cancel(const PageEvent& event) {
  const auto target = followed_target(event);
  if (!target) {
    return {};
  }
  Json body{{"hwnd", target->target_hwnd}, {"pid", target->pid}};
  if (const auto* req_id = non_empty_text(event.payload, "reqId")) {
    body["reqId"] = *req_id;
  }
  forward_to_collector(event.app, event.runtime, "/local/cancel", std::move(body));
  return {};
}

struct EventHandler {
  std::string_view type;
  Outcome (*handle)(const PageEvent&);
};

constexpr EventHandler event_handlers[] = {
    {"toolbar.ready", on_ready},
    {"toolbar.login", on_login},
    {"toolbar.logout", on_logout},
    {"toolbar.authExpired", on_auth_expired},
    {"toolbar.upgrade", on_upgrade},
    {"toolbar.perf", on_perf},
    {"toolbar.setCollapsed", on_set_collapsed},
    {"toolbar.openExternal", on_open_external},
    {"toolbar.draftGen.request", on_request},
    {"toolbar.media.request", on_request},
    {"toolbar.draftGen.cancel", on_cancel},
    {"toolbar.media.cancel", on_cancel},
};

} // namespace

Json build_forward_body(shell::WindowHandle hwnd, std::uint32_t pid, const Json& payload) {
  Json body = payload.is_object() ? payload : Json::object();
  body["hwnd"] = hwnd;
  body["pid"] = pid;
  return body;
}

Outcome toolbar_emit(const framework::Window& window, bool reloaded_page, const framework::App& app,
                     async::Runtime& runtime, shell::ShellState& shell, HostState& host,
                     const shell::Options& options, const Json& envelope) {
  const auto* type = payload_text(envelope, "type");
  if (type == nullptr) {
    return {};
  }
  for (const auto& handler : event_handlers) {
    if (*type == handler.type) {
      return handler.handle(PageEvent{.app = app,
                                      .runtime = runtime,
                                      .shell = shell,
                                      .host = host,
                                      .options = options,
                                      .label = window.label(),
                                      .reloaded_page = reloaded_page,
                                      .type = *type,
                                      .payload = payload_member(envelope, "payload")});
    }
  }
  return {};
}

} // namespace host
