/*
 * Exercises the sidebar_drag command through the in-memory app on one entry, sidebar-7 of process
 * 7, whose window is 480x300 and whose prefs start at width 480 with the default collapsed. The
 * start phase marks a pending resize and may start a native resize drag; the reset phase saves the
 * default width and resizes the window to it. Each test reads the outcome from the entry, the
 * prefs and their file, and the backend's recorded calls.
 */
#include <chrono>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "main/commands.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "shell/state.hpp"
#include "sync/poisoned_lock_text.hpp"
#include "test_runtime.hpp"

namespace {

using framework::Json;
using framework::memory::Failure;
using framework::memory::PageAnswer;

struct SidebarDrag : testing::Test {
  static framework::Builder builder_for(std::shared_ptr<shell::ShellState> state) {
    framework::Builder builder;
    // The handler gets its copy of the state before manage takes it by move; in the other order it
    // would be handed an empty pointer.
    builder.invoke_handler(
        startup::command_handler({.runtime = test_support::test_runtime(), .shell = state}));
    builder.manage(std::move(state));
    return builder;
  }

  // state is declared before shell, so it is built first and builder_for receives it.
  SidebarDrag()
      : state(std::make_shared<shell::ShellState>(
            shell::ToolbarPrefs{.width = 480, .collapsed = {{"default", true}}})),
        shell(builder_for(state)) {
    shell.window(label);
    shell.backend.set_inner_size(label, {480, 300});
    auto entry = shell::new_sidebar_entry(label, 7, false, 2, state->clock());
    entry.placed = shell::PlacedRect{10, 10, 480, 300};
    state->sidebars.put(label, std::move(entry));
  }

  PageAnswer drag(Json args) {
    auto answer = shell.backend.invoke(label, "sidebar_drag", std::move(args));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return answer.get();
  }

  shell::SidebarEntry entry() { return state->sidebars.entry(label).value().value(); }
  // Counts recorded backend calls that contain text anywhere, so a prefix such as
  // start_resize_drag matches every edge.
  int calls_with(const std::string& text) {
    int count = 0;
    for (const auto& call : shell.backend.calls()) {
      count += call.find(text) != std::string::npos;
    }
    return count;
  }
  void set_entry(bool collapsed, std::string side) {
    state->sidebars.update(label, [&](shell::SidebarEntry& entry) {
      entry.collapsed = collapsed;
      entry.side = std::move(side);
    });
  }

  const std::string label = "sidebar-7";
  PerUserFolder folder;
  std::shared_ptr<shell::ShellState> state;
  framework_test::MemoryApp shell;
};

TEST_F(SidebarDrag, StartMarksTheEntryAndResizesOnlyFromTheOuterEdge) {
  struct Row {
    bool collapsed;
    const char* side;
    Json edge;
    const char* drag; // the resize loop started, or nullptr
  };
  // Only an expanded sidebar dragged from the edge on its own side starts the loop, right giving
  // east and left west; the match is exact, so Right, a missing edge or the inner edge start
  // nothing.
  const Row rows[] = {
      {false, "right", "right", "start_resize_drag sidebar-7 east"},
      {false, "left", "left", "start_resize_drag sidebar-7 west"},
      {false, "right", "left", nullptr},
      {false, "right", nullptr, nullptr},
      {false, "right", "Right", nullptr},
      {true, "right", "right", nullptr},
  };
  for (const auto& row : rows) {
    set_entry(row.collapsed, row.side);
    // Cleared before each row, so the check below shows that this row's start set it.
    state->sidebars.update(label, [&](shell::SidebarEntry& e) { e.resize_pending = false; });
    const auto before = calls_with("start_resize_drag");
    Json args{{"phase", "start"}};
    if (!row.edge.is_null()) {
      args["edge"] = row.edge;
    }
    const auto answer = drag(args);
    EXPECT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, "null");
    EXPECT_TRUE(entry().resize_pending) << row.side << " " << row.edge;
    EXPECT_EQ(calls_with("start_resize_drag") - before, row.drag ? 1 : 0)
        << row.side << " " << row.edge;
    if (row.drag) {
      EXPECT_EQ(calls_with(row.drag), 1);
    }
  }
}

TEST_F(SidebarDrag, ResetSavesTheDefaultWidthAndResizesToItKeepingTheHeight) {
  const auto answer = drag({{"phase", "reset"}});
  EXPECT_TRUE(answer.ok) << answer.json;
  EXPECT_EQ(state->prefs.lock()->width, 400);
  EXPECT_FALSE(entry().placed.has_value());
  // The saved file keeps the collapsed map as it was and holds the new width 400.
  EXPECT_EQ(read_file(folder.dir() / "toolbar" / "prefs.json"),
            R"({"collapsed":{"default":true},"width":400})");
  // The height 300 is read back from the window and kept.
  EXPECT_EQ(calls_with("set_inner_size sidebar-7 400x300"), 1);
}

TEST_F(SidebarDrag, ResetFallsBackToTheDefaultHeightAndReportsAFailedResize) {
  // The switch fails reading and setting the size alike.
  shell.backend.fail(Failure::inner_size);
  const auto answer = drag({{"phase", "reset"}});
  EXPECT_FALSE(answer.ok);
  EXPECT_TRUE(Json::parse(answer.json).is_string()) << answer.json;
  // With the height unreadable the reset falls back to 200, and the failed set is what makes the
  // answer a rejection; the width is saved before that, so it stays 400.
  EXPECT_EQ(calls_with("set_inner_size sidebar-7 400x200"), 1);
  EXPECT_EQ(state->prefs.lock()->width, 400);
}

TEST_F(SidebarDrag, CollapsedUnknownAndOtherPhasesChangeNothing) {
  set_entry(true, "right");
  EXPECT_TRUE(drag({{"phase", "reset"}}).ok);
  EXPECT_TRUE(drag({{"phase", "stop"}}).ok);
  state->sidebars.forget(label);
  EXPECT_TRUE(drag({{"phase", "reset"}}).ok);
  EXPECT_TRUE(drag({{"phase", "start"}, {"edge", "right"}}).ok);
  EXPECT_EQ(state->prefs.lock()->width, 480);
  EXPECT_FALSE(std::filesystem::exists(folder.dir() / "toolbar" / "prefs.json"));
  // Matches any resize to width 400, whatever the height.
  EXPECT_EQ(calls_with("set_inner_size sidebar-7 400"), 0);
  EXPECT_EQ(calls_with("start_resize_drag"), 0);
}

TEST_F(SidebarDrag, FailsWithTheWindowsErrorOrOnAPoisonedLock) {
  set_entry(false, "right");
  shell.backend.fail(Failure::resize_drag);
  const auto failed = drag({{"phase", "start"}, {"edge", "right"}});
  EXPECT_FALSE(failed.ok);

  // With the entries' lock poisoned, both phases reject with the shared poisoned-lock text.
  state->sidebars.poison_entries();
  for (const auto* phase : {"start", "reset"}) {
    const auto answer = drag({{"phase", phase}, {"edge", "right"}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json), concurrency::poisoned_lock_text) << phase;
  }
}

} // namespace
