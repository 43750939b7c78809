// The proxy commands as a sidebar page calls them: the dispatcher on the in-memory framework, the
// host state and options of the shell, and the scripted backend as the backend origin.
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "backend_peer.hpp"
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "shell/options.hpp"
#include "test_runtime.hpp"

namespace proxy_test {

using framework::Json;
using framework::PageMessage;
using framework::memory::PageAnswer;

// Waits for something another thread brings about; gives up after a limit so that a fault fails
// the test instead of hanging it.
inline bool eventually(const std::function<bool()>& condition) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline PageAnswer wait(std::future<PageAnswer>& answer) {
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(15)), std::future_status::ready);
  return answer.get();
}

// The text of a rejection, or a marker and the start of the answer when the invocation was
// resolved (an answer can be megabytes long).
inline std::string rejection(const PageAnswer& answer) {
  if (answer.ok)
    return "resolved: " + answer.json.substr(0, 200);
  const auto value = Json::parse(answer.json);
  return value.is_string() ? value.get<std::string>() : answer.json;
}

class ProxyCommands : public testing::Test {
protected:
  static constexpr const char* label = "sidebar-1";
  // The proxy's limit on a gathered body, far below the shell's own so that bodies past it cross
  // the loopback quickly, sanitizers and load included.
  static constexpr std::size_t body_limit = 256 * 1024;

  ProxyCommands() : shell(builder(state, options)) {
    options->backend_origin_arg = backend.origin() + "/";
    shell.window(label);
  }

  std::future<PageAnswer> start(const std::string& command, Json args) {
    return shell.backend.invoke(label, command, std::move(args));
  }

  PageAnswer invoke(const std::string& command, Json args) {
    auto answer = start(command, std::move(args));
    return wait(answer);
  }

  // The messages the page received, channel chunks and answers alike, in arrival order.
  std::vector<PageMessage> page_log() const { return shell.backend.page_log(label); }

  std::vector<std::string> chunks() const {
    std::vector<std::string> received;
    for (const auto& message : page_log())
      if (message.kind == PageMessage::Kind::channel)
        received.push_back(message.data);
    return received;
  }

  // Whether a 401 has already claimed the expiry of this generation. Claims it otherwise, so ask
  // only once the command has answered (the claim is made before the answer).
  bool expiry_claimed(std::int64_t generation) {
    return !state->credentials().claim_expiry(generation);
  }

  backend_peer::BackendPeer backend;
  std::shared_ptr<host::HostState> state =
      std::make_shared<host::HostState>(test_support::test_runtime());
  std::shared_ptr<shell::Options> options = std::make_shared<shell::Options>();
  framework_test::MemoryApp shell;

private:
  static framework::Builder builder(std::shared_ptr<host::HostState> state,
                                    std::shared_ptr<shell::Options> options) {
    framework::Builder builder;
    builder.invoke_handler(startup::command_handler({.runtime = test_support::test_runtime(),
                                                     .host = state,
                                                     .options = options,
                                                     .proxy_body_limit = body_limit}));
    startup::manage_host(builder, std::move(state));
    builder.manage(std::move(options));
    return builder;
  }
};

} // namespace proxy_test
