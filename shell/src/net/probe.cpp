/*
 * Tests whether a TCP connection to an IP literal completes within the time limit, answering false
 * for any failure on the way.
 */
#include "net/net.hpp"
#include "net/private_socket.hpp"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/tcp_stream.hpp>

namespace net {

namespace asio = boost::asio;

async::Task<bool> probe_tcp(std::string address, std::uint16_t port,
                            std::chrono::milliseconds limit) {
  boost::system::error_code error;
  // make_address accepts only IP literals, so a host name returns false without any lookup.
  const auto ip = asio::ip::make_address(address, error);
  if (error)
    co_return false;
  boost::beast::tcp_stream stream(co_await asio::this_coro::executor);
  const asio::ip::tcp::endpoint endpoint(ip, port);
  if (open_private_socket(stream.socket(), endpoint))
    co_return false;
  // The stream's expiry cancels the pending connect at the deadline, which surfaces as an error
  // and so as false.
  stream.expires_at(async::deadline_after(limit));
  co_await stream.async_connect(endpoint, asio::redirect_error(asio::use_awaitable, error));
  // The stream is destroyed on return, closing the connection at once.
  co_return !error;
}

} // namespace net
