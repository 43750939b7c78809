/*
 * Shared client-test helpers: fetch_text sends a request and reads the whole body as text, get
 * builds a request with a default five-second timeout, and ClientTest owns a runtime plus one
 * client and runs each fetch to its end on that runtime.
 */
#pragma once
// Shared pieces of the client tests: a runtime with one client, and requests run to their end.

#include "net/net.hpp"

#include <gtest/gtest.h>

#include <string>

namespace net_test {

struct Answer {
  std::uint16_t status = 0;
  std::string body;
};

// Returns the first failure, from sending or from reading the body; limit is passed straight to
// read_text.
inline async::Task<std::expected<Answer, net::Failure>>
fetch_text(net::Client client, net::Request request,
           std::optional<std::size_t> limit = std::nullopt) {
  auto response = co_await client.send(std::move(request));
  if (!response)
    co_return std::unexpected(response.error());
  auto body = co_await response->read_text(limit);
  if (!body)
    co_return std::unexpected(body.error());
  co_return Answer{response->status(), std::move(*body)};
}

inline net::Request
get(std::string url, std::optional<std::chrono::milliseconds> timeout = std::chrono::seconds(5)) {
  net::Request request;
  request.url = std::move(url);
  request.timeout = timeout;
  return request;
}

class ClientTest : public testing::Test {
protected:
  // runtime is declared before client, so its executor exists when the client is made; value()
  // throws if client creation fails.
  explicit ClientTest(net::ClientSettings settings = {})
      : client(net::Client::create(runtime.executor(), std::move(settings)).value()) {}

  std::expected<Answer, net::Failure> fetch(net::Request request,
                                            std::optional<std::size_t> limit = std::nullopt) {
    return runtime.block_on(fetch_text(client, std::move(request), limit));
  }

  async::Runtime runtime;
  net::Client client;
};

} // namespace net_test
