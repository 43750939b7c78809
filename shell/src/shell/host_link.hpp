// What the sidebars ask of the collector link and the page commands, which sit above them: the
// start-up wiring provides it as a managed state.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "async/runtime_fwd.hpp"
#include "framework/framework.hpp"
#include "records/collector_snapshot.hpp"
#include "shell/sidebar_entry.hpp"

namespace shell {

class HostLink {
public:
  virtual ~HostLink() = default;

  virtual records::CollectorSnapshot collector_snapshot() const = 0;
  // The page's streams and pending requests end.
  virtual void end_page_work(std::string_view label) = 0;
  // The collector stops its work for the chat window; the request runs on `runtime`, unawaited.
  virtual void cancel_collector_work(const framework::App& app, async::Runtime& runtime,
                                     WindowHandle hwnd, std::uint32_t pid) = 0;
  // "toolbar.init" to the label's page, naming `service_wxid` when given, else the entry's own
  // account; nothing when the label has no page.
  virtual void announce(const framework::App& app, std::string_view label,
                        std::optional<std::string_view> service_wxid) = 0;
};

} // namespace shell
