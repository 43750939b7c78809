/*
 * Dispatches a page's invocation by its command name through two fixed tables. Inline commands run
 * on the calling thread with the invocation by reference. Task commands get copies of the context
 * and the app, plus the moved invocation, and run as tasks spawned on the context's runtime. The
 * inline table is searched first, and no name appears in both.
 */
#include "main/commands.hpp"

#include <string_view>
#include <utility>

#include "host/commands/command_runners.hpp"
#include "shell/sidebar_drag.hpp"
#include "shell/state.hpp"

namespace startup {
namespace {

using framework::App;
using framework::Invocation;
using host::CommandContext;

void run_sidebar_drag(const CommandContext& context, const App& app, Invocation& invocation) {
  host::CommandArgs args(app, invocation);
  const auto window = args.window("window");
  const auto state = args.state("state", context.shell);
  const auto phase = args.text("phase");
  const auto edge = args.optional_text("edge");
  // Every argument is read before this check, and `window` and `state` are dereferenced only once
  // the check lets the call through.
  if (host::rejected_for_arguments(invocation, args)) {
    return;
  }
  host::answer_outcome(invocation, shell::sidebar_drag(*window, *state, phase, edge));
}

struct InlineCommand {
  std::string_view name;
  void (*run)(const CommandContext&, const App&, Invocation&);
};

struct TaskCommand {
  std::string_view name;
  // Taken by value, since the task outlives the dispatching call.
  async::Task<void> (*run)(CommandContext, App, Invocation);
};

constexpr InlineCommand inline_commands[] = {
    {"host_info", host::run_host_info},
    {"toolbar_emit", host::run_toolbar_emit},
    {"http_stream_abort", host::run_http_stream_abort},
    {"http_request", host::run_http_request},
    {"sidebar_drag", run_sidebar_drag},
};

constexpr TaskCommand task_commands[] = {
    {"cred_set", host::run_cred_set},
    {"cred_clear", host::run_cred_clear},
    {"http_stream", host::run_http_stream},
    {"local_chat_recent", host::run_local_chat_recent},
};

bool dispatch(const CommandContext& context, const App& app, Invocation& invocation) {
  const std::string_view name = invocation.command;
  for (const auto& command : inline_commands) {
    if (name == command.name) {
      command.run(context, app, invocation);
      return true;
    }
  }
  for (const auto& command : task_commands) {
    if (name == command.name) {
      // The dispatcher neither waits for the task nor keeps a handle on it.
      context.runtime.spawn(command.run(context, app, std::move(invocation)));
      return true;
    }
  }
  return false;
}

} // namespace

framework::InvokeHandler command_handler(CommandContext context) {
  // The context is moved into the handler once and lent to each dispatch.
  return [context = std::move(context)](const App& app, Invocation& invocation) {
    return dispatch(context, app, invocation);
  };
}

} // namespace startup
