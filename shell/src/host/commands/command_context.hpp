// What the page commands work with, resolved once by the start-up wiring: the runtime their tasks
// run on and the managed states. A state left empty rejects the commands that name it.
#pragma once

#include <cstddef>
#include <memory>

#include "async/runtime_fwd.hpp"
#include "host/commands/http_answer.hpp"

namespace shell {
class ShellState;
struct Options;
} // namespace shell

namespace host {

class HostState;

struct CommandContext {
  async::Runtime& runtime;
  std::shared_ptr<HostState> host;
  std::shared_ptr<shell::ShellState> shell;
  std::shared_ptr<shell::Options> options;
  // The most of a backend's answer that the proxy gathers.
  std::size_t proxy_body_limit = host::proxy_body_limit;
};

} // namespace host
