// The host's managed state: the HTTP client and the three parts that the collector link, the page
// commands and the sidebars share, each behind locks of its own. The rules that join two parts
// are the functions below; each takes one part's lock after the other, never both at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "async/runtime_fwd.hpp"
#include "host/collector_link_state.hpp"
#include "host/credential_mirror.hpp"
#include "host/stream_registry.hpp"
#include "net/http_types.hpp"

namespace net {
class Client;
}

namespace host {

class HostState {
public:
  // The client runs on the runtime's executor.
  explicit HostState(async::Runtime& runtime, net::ClientSettings settings = {});
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  const net::Client& client() const { return *client_; }
  CredentialMirror& credentials() { return credentials_; }
  StreamRegistry& streams() { return streams_; }
  CollectorLinkState& link() { return link_; }
  const CollectorLinkState& link() const { return link_; }

private:
  std::unique_ptr<const net::Client> client_;
  CredentialMirror credentials_;
  StreamRegistry streams_;
  CollectorLinkState link_;
};

// Revokes the mirrored login and cancels the streams started under it; answers the streams
// cancelled. -1 revokes whatever login there is: a stream started under a generation that the
// mirror has since forgotten (a new collector boot) is cancelled too.
std::size_t revoke_credential(CredentialMirror& credentials, StreamRegistry& streams,
                              std::int64_t generation);

// Cancels the window's streams and forgets its pending requests; answers the streams cancelled.
std::size_t cancel_window_work(StreamRegistry& streams, CollectorLinkState& link,
                               std::string_view label);

// Notes the collector's boot id; a new boot forgets the login generations, which only the
// earlier collector knew. True when the boot is new.
bool note_collector_boot(CollectorLinkState& link, CredentialMirror& credentials,
                         const std::string& boot_id);

} // namespace host
