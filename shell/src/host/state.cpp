/*
 * HostState owns an HTTP client built on the runtime's executor, and the process aborts if the
 * client cannot be built. The free functions act on several parts of the state in a fixed order.
 * revoke_credential revokes a generation and then cancels the affected streams. cancel_window_work
 * cancels a window's streams and forgets its link requests. note_collector_boot records a boot id
 * and, when note_boot_id reports true, forgets the credential generations.
 */
#include "host/state.hpp"

#include <cstdio>
#include <cstdlib>

#include "async/async.hpp"
#include "net/net.hpp"

namespace host {

namespace {

std::unique_ptr<const net::Client> build_client(async::Runtime& runtime,
                                                net::ClientSettings settings) {
  if (auto client = net::Client::create(runtime.executor(), std::move(settings))) {
    // The client is moved into a const heap object that lives as long as the HostState.
    return std::make_unique<const net::Client>(std::move(*client));
  }
  // Nothing is left to fail on but the system's resources (or a test's own certificates).
  std::fputs("failed to build the HTTP client\n", stderr);
  std::abort();
}

} // namespace

HostState::HostState(async::Runtime& runtime, net::ClientSettings settings)
    : client_(build_client(runtime, std::move(settings))) {}

HostState::~HostState() = default;

std::size_t revoke_credential(CredentialMirror& credentials, StreamRegistry& streams,
                              std::int64_t generation) {
  const auto revoked = credentials.revoke(generation);
  // A negative generation passes -1 to cancel_revoked in place of revoke's result.
  return streams.cancel_revoked(generation < 0 ? -1 : revoked);
}

std::size_t cancel_window_work(StreamRegistry& streams, CollectorLinkState& link,
                               std::string_view label) {
  const auto cancelled = streams.cancel_window(label);
  // The requests are forgotten even when no stream was cancelled. Only the stream count is
  // returned.
  link.forget_window_requests(label);
  return cancelled;
}

bool note_collector_boot(CollectorLinkState& link, CredentialMirror& credentials,
                         const std::string& boot_id) {
  // When note_boot_id reports false, the credential generations are kept.
  if (!link.note_boot_id(boot_id)) {
    return false;
  }
  credentials.forget_generations();
  return true;
}

} // namespace host
