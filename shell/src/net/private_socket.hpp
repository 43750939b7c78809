// Sockets that no child process inherits.
#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

namespace net {

// Opens `socket` for the endpoint's protocol with close-on-exec set from the start. Asio opens
// its sockets without it, and the web processes that WebKit starts meanwhile would inherit them.
boost::system::error_code open_private_socket(boost::asio::ip::tcp::socket& socket,
                                              const boost::asio::ip::tcp::endpoint& endpoint);

} // namespace net
