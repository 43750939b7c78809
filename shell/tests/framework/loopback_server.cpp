/*
 * Serves HTTP on a loopback port chosen by the kernel from one background thread, one connection
 * at a time. Requests under /report? are recorded and then trigger the callback with an empty
 * reply, and any other path gets the page as HTML. The constructor binds and starts the thread,
 * and the destructor stops and joins it before closing the listener.
 */
#include "loopback_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace framework_test {

LoopbackServer::LoopbackServer(std::string page, std::function<void()> on_report)
    : page_(std::move(page)), on_report_(std::move(on_report)) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel for a free one, which getsockname reads back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

LoopbackServer::~LoopbackServer() {
  // The serving loop notices the flag within its 50 ms poll timeout, so the join below returns
  // promptly.
  stopping_ = true;
  thread_.join();
  close(listener_);
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::reports() const {
  std::lock_guard lock(mutex_);
  return reports_;
}

void LoopbackServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 50) > 0) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client >= 0) {
        answer(client);
        close(client);
      }
    }
  }
}

void LoopbackServer::answer(int client) {
  std::string request;
  char buffer[4096];
  // Reads only up to the end of the headers, ignores any body, and leaves without replying if the
  // client closes first.
  while (request.find("\r\n\r\n") == std::string::npos) {
    const auto got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) {
      return;
    }
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // Assumes a four-character method: "GET /report?x=1 HTTP/1.1" gives "/report?x=1".
  const auto target = request.substr(4, request.find(' ', 4) - 4); // after "GET "
  std::string body;
  std::string type = "text/plain";
  if (target.starts_with("/report?")) {
    {
      std::lock_guard lock(mutex_);
      // Keeps the query after "/report?", here "x=1".
      reports_.push_back(target.substr(8));
    }
    // The callback runs after the lock is released, so it may call reports() itself.
    on_report_();
  } else {
    body = page_;
    type = "text/html";
  }
  const auto response = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                        "\r\nConnection: close\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body;
  // MSG_NOSIGNAL keeps a client that already closed from raising SIGPIPE in the test process.
  send(client, response.data(), response.size(), MSG_NOSIGNAL);
}

} // namespace framework_test
