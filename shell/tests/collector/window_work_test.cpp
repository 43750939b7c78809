/*
 * Drives window-bound work through the command handler over an in-memory app. Each stream is
 * registered in the host state with the label of its window and a cancel sender, and the test
 * keeps the receiver to see whether it fired. An abort names one stream, while a destroyed window
 * ends every stream and pending request under its own label only.
 */
#include "host/state.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "shell/run_events.hpp"
#include "shell/state.hpp"
#include "test_runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace {

using framework::Json;

struct WindowWork : testing::Test {
  // Hands the same host state to the command handler and to the app's managed states, so commands
  // and the test share one stream registry.
  static framework::Builder builder_with(std::shared_ptr<host::HostState> state) {
    framework::Builder builder;
    auto shell_state = std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
    builder.invoke_handler(startup::command_handler(
        {.runtime = test_support::test_runtime(), .host = state, .shell = shell_state}));
    startup::manage_host(builder, std::move(state));
    builder.manage(std::move(shell_state));
    return builder;
  }

  // Registers a stream under the window label and returns the receiver, which fires once the
  // stream is cancelled.
  async::CancelReceiver add_stream(std::string id, std::string label) {
    auto signal = async::CancelSignal::make();
    state->streams().add(
        std::move(id),
        {.label = std::move(label), .cancel = std::move(signal.sender), .generation = 1});
    return std::move(signal.receiver);
  }

  std::shared_ptr<host::HostState> state =
      std::make_shared<host::HostState>(test_support::test_runtime());
  framework_test::MemoryApp shell{builder_with(state)};
};

TEST_F(WindowWork, StreamAbortCancelsTheNamedStreamAndAnswersNull) {
  shell.window("sidebar-7");
  auto named = add_stream("s1", "sidebar-7");
  auto other = add_stream("s2", "sidebar-7");
  // Aborting s1 twice and aborting an unknown id each still answer null, so repeats and unknown
  // ids are no errors.
  for (const auto* id : {"s1", "s1", "unknown"}) {
    auto answer = shell.backend.invoke("sidebar-7", "http_stream_abort", {{"streamId", id}});
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto page = answer.get();
    EXPECT_TRUE(page.ok) << page.json;
    EXPECT_EQ(Json::parse(page.json), Json(nullptr));
  }
  EXPECT_TRUE(named.fired());
  // Only the named stream is cancelled, although both share the window.
  EXPECT_FALSE(other.fired());
}

TEST_F(WindowWork, DestroyedWindowEndsItsStreamsAndPendingRequests) {
  auto mine = add_stream("s1", "sidebar-42");
  auto theirs = add_stream("s2", "sidebar-7");
  state->link().add_pending_request("r1", "sidebar-42", "draftgen", 1);
  framework::RunEvent destroyed{.kind = framework::RunEvent::Kind::window_destroyed,
                                .label = "sidebar-42"};
  shell::on_run_event(shell.app, destroyed);
  EXPECT_TRUE(mine.fired());
  EXPECT_FALSE(theirs.fired());
  EXPECT_EQ(state->link().find_pending_request("r1"), std::nullopt);
  // Ending the window's work does not hold the app open.
  EXPECT_FALSE(destroyed.exit_prevented);
}

} // namespace
