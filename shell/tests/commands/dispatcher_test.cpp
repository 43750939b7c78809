/*
 * Checks how the command handler dispatches page invocations in an in-memory app. Names must match
 * exactly, and arguments are checked by kind in a fixed order before any command body runs. A
 * command whose required state is not managed is rejected with that state's field named. The
 * fixture manages options, shell and host states and opens sidebar-7 to invoke from.
 */
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "host/commands/contract.hpp"
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "test_runtime.hpp"

namespace {

using framework::Json;
using framework::memory::PageAnswer;

struct Dispatcher : testing::Test {
  // One context feeds both the handler and the builder's managed states.
  static framework::Builder builder_with_states() {
    framework::Builder builder;
    const host::CommandContext context{
        .runtime = test_support::test_runtime(),
        .host = std::make_shared<host::HostState>(test_support::test_runtime()),
        .shell = std::make_shared<shell::ShellState>(shell::ToolbarPrefs{}),
        .options = std::make_shared<shell::Options>()};
    builder.manage(context.options);
    builder.manage(context.shell);
    startup::manage_host(builder, context.host);
    builder.invoke_handler(startup::command_handler(context));
    return builder;
  }

  Dispatcher() : shell(builder_with_states()) { shell.window("sidebar-7"); }

  // Waits at most ten seconds, so a hung command fails the check instead of stalling the run.
  PageAnswer invoke(std::string command, Json args = Json::object()) {
    auto answer = shell.backend.invoke("sidebar-7", command, std::move(args));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready) << command;
    return answer.get();
  }

  framework_test::MemoryApp shell;
};

// Rejections carry a JSON string; anything else is returned raw, so a failed check still shows it.
std::string rejection_text(const PageAnswer& answer) {
  EXPECT_FALSE(answer.ok) << answer.json;
  const auto value = Json::parse(answer.json);
  return value.is_string() ? value.get<std::string>() : answer.json;
}

TEST_F(Dispatcher, MatchesCommandNamesExactly) {
  // A change of case, a trailing space, a missing underscore and a plugin-style name are all
  // unknown. The message quotes the name exactly as given.
  for (const auto* name : {"Host_info", "host_info ", "hostinfo", "plugin:shell|open"}) {
    EXPECT_EQ(rejection_text(invoke(name)), std::string("Command ") + name + " not found");
  }
  // Each known command is found even with empty arguments; any failure comes from its own checks.
  for (const auto* name :
       {"host_info", "toolbar_emit", "cred_set", "cred_clear", "http_request", "http_stream",
        "http_stream_abort", "local_chat_recent", "sidebar_drag"}) {
    const auto answer = invoke(name);
    EXPECT_EQ(answer.json.find("not found"), std::string::npos) << name << ": " << answer.json;
  }
}

TEST_F(Dispatcher, HostInfoIgnoresItsArguments) {
  // Extra fields are neither rejected nor echoed: the answer equals host_info() either way.
  for (auto args : {Json::object(), Json{{"extra", 1}, {"more", {1, 2}}}}) {
    const auto answer = invoke("host_info", args);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json), host::host_info());
  }
}

// Each row: command, arguments, the beginning of the argument error (empty: no argument error).
struct ArgumentCase {
  const char* command;
  Json args;
  std::string error_start;
};

TEST_F(Dispatcher, GathersArgumentsByKindAndReportsTheFirstFailure) {
  // The first failure in the command's order is reported. edge alone fails on the missing phase,
  // and timeoutMs is judged only after method and path pass. Negative or fractional timeouts are
  // refused. A string onChunk passes the kind check but is no valid channel value.
  const ArgumentCase cases[] = {
      {"sidebar_drag", {{"phase", 1}}, "invalid args `phase` for command `sidebar_drag`"},
      {"sidebar_drag", {{"phase", nullptr}}, "invalid args `phase` for command `sidebar_drag`"},
      {"sidebar_drag",
       {{"edge", "right"}},
       "invalid args `phase` for command `sidebar_drag`: command sidebar_drag missing required "
       "key phase"},
      {"sidebar_drag", {{"phase", "start"}, {"edge", 5}}, "invalid args `edge`"},
      {"http_request", Json::object(), "invalid args `method` for command `http_request`"},
      {"http_request",
       {{"method", "GET"}, {"path", "/api/x"}, {"timeoutMs", -1}},
       "invalid args `timeoutMs`"},
      {"http_request",
       {{"method", "GET"}, {"path", "/api/x"}, {"timeoutMs", 2.5}},
       "invalid args `timeoutMs`"},
      {"http_request", {{"method", "GET"}, {"path", 7}}, "invalid args `path`"},
      {"local_chat_recent",
       {{"peer", "p"}},
       "invalid args `account` for command `local_chat_recent`: command local_chat_recent "
       "missing required key account"},
      {"http_stream", {{"method", "GET"}, {"path", "/ai-api/x"}}, "invalid args `onChunk`"},
      {"http_stream",
       {{"method", "GET"}, {"path", "/ai-api/x"}, {"onChunk", 3}},
       "invalid args `onChunk`"},
      {"http_stream",
       {{"method", "GET"}, {"path", "/ai-api/x"}, {"onChunk", "abc"}},
       "invalid channel value"},
      {"cred_set", {{"user", {{"uid", 1}}}}, "invalid args `token` for command `cred_set`"},
      {"toolbar_emit", Json::object(), "invalid args `envelope` for command `toolbar_emit`"},
      {"http_stream_abort", {{"streamId", false}}, "invalid args `streamId`"},
      // Accepted by the argument rules; what follows is the body's business.
      {"sidebar_drag", {{"phase", "stop"}, {"edge", nullptr}}, ""},
      {"http_request",
       {{"method", "GET"}, {"path", "/api"}, {"timeoutMs", nullptr}, {"body", nullptr}},
       "bad_path"},
      {"local_chat_recent", {{"account", nullptr}, {"peer", "p"}, {"days", "7"}}, ""},
      {"cred_clear", {{"anything", true}}, ""},
      {"toolbar_emit", {{"envelope", nullptr}}, ""},
  };
  // An empty expectation requires success; otherwise the rejection must start with the expected
  // text. Null passes for edge, timeoutMs, body and account, and "7" passes for days. The
  // http_request row then fails inside its body with bad_path.
  for (const auto& row : cases) {
    const auto answer = invoke(row.command, row.args);
    if (row.error_start.empty()) {
      EXPECT_TRUE(answer.ok) << row.command << " " << row.args << ": " << answer.json;
      continue;
    }
    const auto text = rejection_text(answer);
    EXPECT_EQ(text.rfind(row.error_start, 0), 0u) << row.command << " " << row.args << ": " << text;
  }
}

TEST(DispatcherWithoutStates, NamesTheMissingStateAndRunsNoBody) {
  // Only options are managed, so commands that need host or shell state cannot gather them.
  framework::Builder builder;
  const auto options = std::make_shared<shell::Options>();
  builder.manage(options);
  builder.invoke_handler(
      startup::command_handler({.runtime = test_support::test_runtime(), .options = options}));
  framework_test::MemoryApp shell(std::move(builder));
  shell.window("sidebar-1");
  for (const auto* command : {"sidebar_drag", "cred_clear"}) {
    auto answer = shell.backend.invoke("sidebar-1", command, {{"phase", "reset"}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto text = rejection_text(answer.get());
    EXPECT_EQ(text.rfind("state not managed for field `state` on command `", 0), 0u) << text;
  }
  // No resize call was recorded, so sidebar_drag's body never ran.
  for (const auto& call : shell.backend.calls()) {
    EXPECT_EQ(call.find("set_inner_size"), std::string::npos) << call;
  }
}

} // namespace
