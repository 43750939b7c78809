// The backend proxy's streamed exchange on the shared client: a body pumped chunk by chunk into
// the page's channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "host/commands/http_answer.hpp"
#include "net/net.hpp"

namespace host {

struct StreamEnd {
  std::uint16_t status = 0;
  // For a status outside 200..299: the body as text, empty when it could not be read.
  std::optional<std::string> refused_body{};
};

// Sends the request, then waits for the answer head against the cancel signal alone. A 2xx body
// goes to the channel as it arrives, one message per piece the client reads, with the inactivity
// time-out measured afresh for every piece and the cancel signal watched throughout; any other
// body is read whole under the same time-out, up to `refused_body_limit`, without a piece sent.
// While the page is behind, the body is not read and its time-out does not run; a page that goes
// away meanwhile ends the stream as cancelled. Failure codes: "stream_aborted",
// "stream_inactivity_timeout", "stream_channel_closed" and the transport codes. `cancel` must
// outlive the task.
async::Task<std::expected<StreamEnd, std::string>>
stream_proxied(net::Client client, net::Request request, framework::Channel channel,
               async::CancelReceiver& cancel, std::chrono::milliseconds inactivity,
               std::size_t refused_body_limit = proxy_body_limit);

} // namespace host
