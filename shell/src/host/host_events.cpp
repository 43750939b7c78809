/*
 * Builds and sends "toolbar.init" to a sidebar page. It carries the protocol and app versions, the
 * collector's capabilities, the sidebar's collapsed state and side, the backend origin, a
 * per-process boot id and the bound account. send_init_to_window and send_init_with_service_id
 * look up the shell, host and options states, then call emit_toolbar_init and discard its result.
 */
#include "host/host_events.hpp"

#include "context/identity.hpp"
#include "host/commands/http_request_building.hpp"
#include "records/account_id.hpp"
#include "sync/poisoned_lock_text.hpp"

#include <unistd.h>

namespace host {

namespace {

constexpr auto protocol_version = "0.1";

void send_init(const framework::App& app, std::string_view label,
               std::optional<std::string_view> service_wxid) {
  if (!app.window(label)) {
    return;
  }
  const auto shell = app.state<shell::ShellState>();
  const auto host = app.state<HostState>();
  const auto options = app.state<shell::Options>();
  (void)emit_toolbar_init(app, *shell, *host, *options, label, service_wxid);
}

} // namespace

const std::string& host_boot_id() {
  // A function-local static is built once, on the first call, so later calls return the same id as
  // the clock moves on; e.g. pid 4211 at 1234 ms gives "4211-1234".
  static const std::string id =
      std::to_string(::getpid()) + "-" +
      std::to_string(concurrency::millis_since_epoch(concurrency::real_clock().wall_now()));
  return id;
}

std::expected<void, std::string> emit_toolbar_init(const framework::App& app,
                                                   shell::ShellState& shell, const HostState& host,
                                                   const shell::Options& options,
                                                   std::string_view label,
                                                   std::optional<std::string_view> service_wxid) {
  // init_facts has two layers. An empty outer value means the lock was poisoned, and nothing is
  // sent. An empty inner value means the label has no entry, and the defaults are sent: not
  // collapsed, right side, empty account.
  const auto facts = shell.sidebars.init_facts(label);
  if (!facts) {
    return std::unexpected(std::string(concurrency::poisoned_lock_text));
  }
  bool collapsed = false;
  std::string side = "right";
  std::string service;
  if (*facts) {
    collapsed = (*facts)->collapsed;
    side = (*facts)->side;
    // The entry's account was normalised when stored; normalising it again could strip more.
    service = service_wxid ? records::normalize_id(*service_wxid) : (*facts)->wxid;
  }
  const auto capabilities = records::host_capabilities(host.collector_snapshot());
  const Json payload{{"protoVersion", protocol_version},
                     {"hostVersion", context::app_version},
                     {"capabilities", capabilities},
                     {"collapsed", collapsed},
                     {"side", side},
                     {"backendOrigin", backend_origin(options)},
                     {"hostBootId", host_boot_id()},
                     {"serviceWxId", service}};
  // Returns the emit's own result, so a failed send reaches the caller as its error.
  return records::emit_host_event(app, label, "toolbar.init", payload);
}

void send_init_to_window(const framework::App& app, std::string_view label) {
  send_init(app, label, std::nullopt);
}

void send_init_with_service_id(const framework::App& app, std::string_view label,
                               std::string_view service_wxid) {
  send_init(app, label, service_wxid);
}

} // namespace host
