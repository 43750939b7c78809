/*
 * Adapts the shared host state to the sidebars' `shell::HostLink` interface and registers both as
 * managed states. The link holds its own reference to the host state, so the state lives while
 * either holder does.
 */
#include "main/host_link.hpp"

#include <utility>

#include "host/host_events.hpp"
#include "host/link/collector_tasks.hpp"
#include "shell/host_link.hpp"

namespace startup {

namespace {

class HostStateLink final : public shell::HostLink {
public:
  explicit HostStateLink(std::shared_ptr<host::HostState> state) : state_(std::move(state)) {}

  records::CollectorSnapshot collector_snapshot() const override {
    return state_->link().collector_snapshot();
  }

  // The count of cancelled streams is not needed here.
  void end_page_work(std::string_view label) override {
    (void)host::cancel_window_work(state_->streams(), state_->link(), label);
  }

  void cancel_collector_work(const framework::App& app, async::Runtime& runtime,
                             shell::WindowHandle hwnd, std::uint32_t pid) override {
    host::spawn_cancel_request(app, runtime, hwnd, pid);
  }

  void announce(const framework::App& app, std::string_view label,
                std::optional<std::string_view> service_wxid) override {
    // A known service id picks the init message that carries it.
    if (service_wxid) {
      host::send_init_with_service_id(app, label, *service_wxid);
    } else {
      host::send_init_to_window(app, label);
    }
  }

private:
  std::shared_ptr<host::HostState> state_;
};

} // namespace

bool manage_host(framework::Builder& builder, std::shared_ptr<host::HostState> state) {
  std::shared_ptr<shell::HostLink> link = std::make_shared<HostStateLink>(state);
  // The `&&` stops at the first failure: when the host state is managed already, the link is not
  // registered.
  return builder.manage(std::move(state)) && builder.manage(std::move(link));
}

} // namespace startup
