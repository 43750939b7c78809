/*
 * Routes a page's command invocation by name. host_info, toolbar_emit, http_stream_abort and
 * sidebar_drag run at once on the calling thread, and the names in task_commands are spawned on
 * the shared runtime. Each handler first gathers its arguments with CommandArgs and rejects the
 * invocation with the argument error if there is one. Past that check, toolbar_emit and the task
 * commands answer that the command is unavailable. invoke_handler returns false for any other name
 * and leaves the invocation unanswered.
 */
#include "host/dispatcher.hpp"

#include <string_view>
#include <utility>

#include "async/shared_runtime.hpp"
#include "host/command_args.hpp"
#include "host/contract.hpp"
#include "host/state.hpp"
#include "shell/options.hpp"
#include "shell/sidebar_drag.hpp"
#include "shell/state.hpp"

namespace host {
namespace {

using framework::App;
using framework::Invocation;
using framework::Json;

// Answers a body that returns nothing or an error text.
void answer_outcome(Invocation& invocation, const std::optional<std::string>& error) {
  if (error) {
    invocation.answer.reject(*error);
  } else {
    invocation.answer.resolve(nullptr);
  }
}

// Commands whose bodies this build does not carry answer that they are unavailable.
void answer_unavailable(Invocation& invocation) {
  // e.g. "cred_set" gives the text "command cred_set is not available".
  invocation.answer.reject("command " + invocation.command + " is not available");
}

// True means the invocation is already rejected, so the caller must return without answering it a
// second time.
bool rejected_for_arguments(Invocation& invocation, const CommandArgs& args) {
  if (!args.error()) {
    return false;
  }
  invocation.answer.reject(*args.error());
  return true;
}

void run_toolbar_emit(const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  // The arguments are read only to validate them: a missing or malformed one rejects with its
  // error before the unavailable answer is sent.
  args.window("window");
  args.state<shell::ShellState>("shell");
  args.state<HostState>("host");
  args.state<shell::Options>("options");
  args.json("envelope");
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  answer_unavailable(invocation);
}

void run_http_stream_abort(const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  const auto state = args.state<HostState>("state");
  const auto stream_id = args.text("streamId");
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  // An unknown id is no error: the stream may have ended on its own.
  state->cancel_stream(stream_id);
  invocation.answer.resolve(nullptr);
}

void run_sidebar_drag(const App& app, Invocation& invocation) {
  CommandArgs args(app, invocation);
  const auto window = args.window("window");
  const auto state = args.state<shell::ShellState>("state");
  const auto phase = args.text("phase");
  const auto edge = args.optional_text("edge");
  if (rejected_for_arguments(invocation, args)) {
    return;
  }
  // The error text from sidebar_drag, if any, decides between a reject and a null resolve.
  answer_outcome(invocation, shell::sidebar_drag(*window, *state, phase, edge));
}

// Argument gathering of the task commands; runs inside the task.
void gather_cred_set(CommandArgs& args) {
  args.state<HostState>("state");
  args.text("token");
  args.optional_json("user");
}

void gather_cred_clear(CommandArgs& args) {
  args.state<HostState>("state");
}

void gather_http_request(CommandArgs& args) {
  args.state<HostState>("state");
  args.state<shell::Options>("options");
  args.text("method");
  args.text("path");
  args.optional_json("query");
  args.optional_json("headers");
  args.optional_unsigned("timeoutMs");
  args.optional_text("bodyKind");
  args.optional_json("body");
  args.optional_json("multipart");
}

void gather_http_stream(CommandArgs& args) {
  args.window("window");
  args.state<HostState>("state");
  args.state<shell::Options>("options");
  args.text("method");
  args.text("path");
  args.optional_json("query");
  args.optional_json("headers");
  args.optional_text("bodyKind");
  args.optional_json("body");
  args.optional_json("multipart");
  args.optional_unsigned("inactivityTimeoutMs");
  args.optional_text("requestId");
  args.channel("onChunk");
}

void gather_local_chat_recent(CommandArgs& args) {
  args.state<HostState>("state");
  args.json("account");
  args.json("peer");
  args.optional_json("days");
  args.optional_json("limit");
}

using Gather = void (*)(CommandArgs&);

// App and invocation are taken by value because the task outlives invoke_handler's frame, and the
// invocation is moved in. References here would dangle once the dispatcher returns.
async::Task<void> run_task(App app, Invocation invocation, Gather gather) {
  CommandArgs args(app, invocation);
  gather(args);
  if (rejected_for_arguments(invocation, args)) {
    co_return;
  }
  answer_unavailable(invocation);
}

struct TaskCommand {
  std::string_view name;
  Gather gather;
};

// Lookup is a linear scan by exact name. A name added here needs a gather function that reads that
// command's arguments.
constexpr TaskCommand task_commands[] = {
    {"cred_set", gather_cred_set},
    {"cred_clear", gather_cred_clear},
    {"http_request", gather_http_request},
    {"http_stream", gather_http_stream},
    {"local_chat_recent", gather_local_chat_recent},
};

} // namespace

bool invoke_handler(const App& app, Invocation& invocation) {
  const std::string_view name = invocation.command;
  if (name == "host_info") {
    invocation.answer.resolve(host_info());
    return true;
  }
  if (name == "toolbar_emit") {
    run_toolbar_emit(app, invocation);
    return true;
  }
  if (name == "http_stream_abort") {
    run_http_stream_abort(app, invocation);
    return true;
  }
  if (name == "sidebar_drag") {
    run_sidebar_drag(app, invocation);
    return true;
  }
  // The invocation is moved into the task, so it must not be used after the spawn. Returning true
  // marks the command as taken, even though its answer comes later from the task.
  for (const auto& command : task_commands) {
    if (name == command.name) {
      // The dispatcher neither waits for the task nor keeps a handle on it.
      async::shared_runtime().spawn(run_task(app, std::move(invocation), command.gather));
      return true;
    }
  }
  // None of the known names matched; the invocation is left unanswered here.
  return false;
}

} // namespace host
