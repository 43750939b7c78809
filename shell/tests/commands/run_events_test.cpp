/*
 * Drives the shell's run-event and window-event handlers directly on an in-memory app and checks
 * what each changes: whether an exit request is refused, which sidebar entry a destroyed window
 * removes and how the entries' generation counts it, which resize the state keeps, and how the
 * process boot time is chosen. Each test builds its own app and state, so no test shares anything
 * with another.
 */
#include <gtest/gtest.h>

#include "host/state.hpp"
#include "main/host_link.hpp"
#include "main/setup.hpp"
#include "memory_app.hpp"
#include "shell/run_events.hpp"
#include "test_runtime.hpp"

namespace {

using framework::RunEvent;
using framework::WindowEvent;

TEST(RunEvents, RefusesOnlyAnExitRequestWithoutACode) {
  framework_test::MemoryApp shell;
  // An exit request with no code, as when the last window closes, is the only one the handler
  // refuses; one carrying code 0 passes.
  RunEvent last_window_closed{.kind = RunEvent::Kind::exit_requested};
  shell::on_run_event(shell.app, last_window_closed);
  EXPECT_TRUE(last_window_closed.exit_prevented);

  RunEvent with_code{.kind = RunEvent::Kind::exit_requested, .exit_code = 0};
  shell::on_run_event(shell.app, with_code);
  EXPECT_FALSE(with_code.exit_prevented);
}

TEST(RunEvents, ADestroyedSidebarLeavesNoEntry) {
  auto state = std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  framework::Builder builder;
  builder.manage(state);
  startup::manage_host(builder, std::make_shared<host::HostState>(test_support::test_runtime()));
  framework_test::MemoryApp shell(std::move(builder));
  for (const auto* label : {"sidebar-7", "sidebar-8"}) {
    state->sidebars.put(label, shell::new_sidebar_entry(label, 7, false, 2, state->clock()));
  }
  // Taken after both puts, so the check below counts only the removal: one bump.
  const auto generation = state->sidebars.generation_value();

  RunEvent destroyed{.kind = RunEvent::Kind::window_destroyed, .label = "sidebar-7"};
  shell::on_run_event(shell.app, destroyed);
  EXPECT_FALSE(state->sidebars.entry("sidebar-7").value().has_value());
  EXPECT_TRUE(state->sidebars.entry("sidebar-8").value().has_value());
  EXPECT_EQ(state->sidebars.generation_value(), generation + 1);

  // A destroyed window that matches no entry leaves the generation as it was.
  RunEvent other{.kind = RunEvent::Kind::window_destroyed, .label = "sidebar-9"};
  shell::on_run_event(shell.app, other);
  EXPECT_EQ(state->sidebars.generation_value(), generation + 1);
}

TEST(WindowEvents, KeepOnlyTheLatestResizeEvenOnAPoisonedLock) {
  shell::ShellState state{shell::ToolbarPrefs{}};
  shell::on_window_event(state, "sidebar-1",
                         {.kind = WindowEvent::Kind::resized, .size = {420, 600}});
  // The next resize is still recorded through the poisoned lock, and the event of another kind
  // after it changes nothing, so sidebar-2 at width 470 stays the latest.
  state.last_resize.poison();
  shell::on_window_event(state, "sidebar-2",
                         {.kind = WindowEvent::Kind::resized, .size = {470, 600}});
  shell::on_window_event(state, "sidebar-3", {.kind = WindowEvent::Kind::other, .size = {1, 1}});
  const auto last = *state.last_resize.lock();
  ASSERT_TRUE(last.has_value());
  EXPECT_EQ(last->label, "sidebar-2");
  EXPECT_EQ(last->width, 470u);
}

TEST(ProcessBoot, TakesTheCreationTimeElseNow) {
  using namespace std::chrono;
  const concurrency::WallTime now{milliseconds(1'700'000'000'123)};
  const concurrency::WallTime created{milliseconds(1'699'999'990'456)};
  // The creation time 1'699'999'990'456 ms wins over now; when it is absent, or a default
  // WallTime, the result is now, 1'700'000'000'123.
  EXPECT_EQ(startup::process_boot_ms_from(created, now), 1'699'999'990'456u);
  EXPECT_EQ(startup::process_boot_ms_from(std::nullopt, now), 1'700'000'000'123u);
  EXPECT_EQ(startup::process_boot_ms_from(concurrency::WallTime{}, now), 1'700'000'000'123u);
}

} // namespace
