/*
 * Creates the descriptor with a raw socket call so that SOCK_CLOEXEC is set at creation, then
 * hands it to Asio.
 */
#include "net/private_socket.hpp"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

namespace net {

boost::system::error_code open_private_socket(boost::asio::ip::tcp::socket& socket,
                                              const boost::asio::ip::tcp::endpoint& endpoint) {
  boost::system::error_code error;
  if (socket.is_open())
    socket.close(error);
  const auto protocol = endpoint.protocol();
  const int fd = ::socket(protocol.family(), SOCK_STREAM | SOCK_CLOEXEC, protocol.protocol());
  if (fd < 0)
    return {errno, boost::system::system_category()};
  socket.assign(protocol, fd, error);
  // When assign fails the socket does not own fd, so it is closed here.
  if (error)
    ::close(fd);
  return error;
}

} // namespace net
