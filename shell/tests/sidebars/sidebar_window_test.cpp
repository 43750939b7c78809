// Building a sidebar on the in-memory framework, whose windows the in-memory window system knows
// under the same handles.
#include "shell/sidebar_window.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

#include "host/state.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "shell/whitelist.hpp"
#include "test_runtime.hpp"
#include "win/memory/memory_window_system.hpp"

namespace {

using framework::memory::Failure;
using namespace std::chrono_literals;

// The same pid keys the collector snapshot's binding and the request, so the entry made for this
// request is looked up through that binding.
constexpr std::uint32_t chat_pid = 4242;
const shell::SidebarCreateRequest request{
    .label = "sidebar-4242", .target_hwnd = 0x5000, .pid = chat_pid};

// Builds the in-memory app with the options, shell, host, whitelist and window-system state, then
// claims the request's label at the clock's current time, so each test begins with the label
// claimed and no entry registered.
struct SidebarWindow : testing::Test {
  SidebarWindow() {
    records::CollectorSnapshot snapshot;
    snapshot.valid = true;
    snapshot.readiness = {{"draftgen", true}};
    // The binding holds this text, yet the first test expects the entry's wxid to be the
    // whitelist's "wxid_agent"; with the bindings cleared the wxid comes out empty.
    snapshot.bindings = {{chat_pid, "WXID_Agent_0a1b"}};
    host_state->link().store_snapshot(snapshot);

    framework::Builder builder;
    builder.manage(options);
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(whitelist);
    builder.manage<win::WindowSystem>(windows);
    // The builder is moved into the app, so every manage call must come before this line.
    app.emplace(std::move(builder));
    // A fresh webview window is an app window until it is made a tool window.
    app->backend.set_handle_source([this](const framework::WindowSettings&) {
      // Each window the backend builds gets a new handle here: a hidden window of pid 1 with the
      // app-window style, which creation must turn into the tool-window style.
      return windows->add_window(
          {.pid = 1, .visible = false, .ex_style = win::ex_style::app_window});
    });
    // Claimed as a caller would before creating; every test checks the claim is gone afterwards,
    // after a success or a failure.
    shell_state->sidebars.claim(request.label, clock.monotonic_now());
  }

  // An empty optional when no entry is registered under the label, as after a failed build.
  std::optional<shell::SidebarEntry> entry() {
    return shell_state->sidebars.entry(request.label).value();
  }
  bool claimed() { return shell_state->sidebars.claims()->claimed.contains(request.label); }
  // Whether the label still counts as in use at `time`; a failed creation keeps it in use for 30
  // s.
  bool blocked_at(concurrency::MonotonicTime time) {
    return shell::label_in_use(shell_state->sidebars.claims().value(), request.label, time);
  }
  std::int64_t generation() { return shell_state->sidebars.generation_value(); }

  PerUserFolder folder;
  // Monotonic time starts at 10 h and wall time at 1'700'000'000 s; the wall time returns as the
  // stage timestamp in milliseconds.
  concurrency::ManualClock clock{concurrency::MonotonicTime{10h},
                                 concurrency::WallTime{1'700'000'000s}};
  std::shared_ptr<win::memory::MemoryWindowSystem> windows =
      std::make_shared<win::memory::MemoryWindowSystem>();
  std::shared_ptr<shell::Options> options = std::make_shared<shell::Options>();
  // The toolbar width of 450 becomes the sidebar's inner width.
  std::shared_ptr<shell::ShellState> shell_state = std::make_shared<shell::ShellState>(
      shell::ToolbarPrefs{.width = 450, .collapsed = {}}, clock);
  std::shared_ptr<host::HostState> host_state =
      std::make_shared<host::HostState>(test_support::test_runtime());
  std::shared_ptr<shell::WhitelistStore> whitelist =
      std::make_shared<shell::WhitelistStore>(shell::Whitelist{
          .wxids = {"wxid_agent"}, .enabled = true, .status = shell::WhitelistStatus::loaded});
  // Optional so the app is built in the constructor body, after the snapshot is stored.
  std::optional<framework_test::MemoryApp> app;
};

TEST_F(SidebarWindow, BuildsAHiddenToolWindowAndRegistersItsEntry) {
  // Read before creation so the test checks an increase of exactly one.
  const auto before = generation();
  shell::create_sidebar_window(app->app, request);

  const auto window = app->backend.window(request.label);
  ASSERT_TRUE(window);
  const auto& settings = window->settings;
  EXPECT_EQ(settings.url, "index.html");
  EXPECT_EQ(settings.title, "VornikSidebar");
  EXPECT_FALSE(settings.visible);
  EXPECT_FALSE(settings.decorations);
  EXPECT_FALSE(settings.focused);
  EXPECT_FALSE(settings.focusable) << "made focusable only after the style";
  EXPECT_TRUE(settings.skip_taskbar);
  EXPECT_EQ(settings.reconnecting_text, "正在重新连接…");
  EXPECT_EQ(settings.inner_size.width, 450);
  EXPECT_EQ(settings.inner_size.height, 600);
  EXPECT_EQ(settings.position->x, 120);
  EXPECT_EQ(settings.init_scripts.size(), 2u);
  EXPECT_EQ(settings.data_dir, (folder.dir() / "sidebar" / "wv2").string());
  // The built window ends focusable although its settings were not.
  EXPECT_TRUE(window->focusable);
  EXPECT_EQ(window->min_size->width, 340u) << "expanded limits";
  EXPECT_EQ(window->max_size->height, 3000u);

  // The backend's native handle is the handle the in-memory window system issued, so its style can
  // be read there.
  EXPECT_EQ(windows->window(window->native_handle)->ex_style, win::ex_style::tool_window);

  const auto registered = entry();
  ASSERT_TRUE(registered);
  EXPECT_EQ(registered->sidebar_hwnd, window->native_handle);
  EXPECT_EQ(registered->target_hwnd, request.target_hwnd);
  EXPECT_EQ(registered->pid, chat_pid);
  EXPECT_EQ(registered->wxid, "wxid_agent");
  EXPECT_FALSE(registered->caps.empty());
  EXPECT_EQ(registered->serial, 2u);
  EXPECT_FALSE(registered->collapsed);
  EXPECT_EQ(generation(), before + 1);
  EXPECT_FALSE(claimed());
  EXPECT_FALSE(blocked_at(clock.monotonic_now()));
  EXPECT_EQ(shell::stage.load(), shell::Stage::idle);
  // 1'700'000'000 s of wall time times 1000 gives 1'700'000'000'000 ms.
  EXPECT_EQ(shell::stage_since_ms.load(), 1'700'000'000'000u);
}

TEST_F(SidebarWindow, StartsCollapsedAfterTheLastChoice) {
  // A stored collapsed choice under "default" makes the sidebar start collapsed, with limits of 40
  // in place of the expanded ones.
  shell_state->prefs.lock()->collapsed = {{"default", true}};
  shell::create_sidebar_window(app->app, request);
  const auto window = app->backend.window(request.label);
  EXPECT_TRUE(entry()->collapsed);
  EXPECT_EQ(window->min_size->width, 40u);
  EXPECT_EQ(window->max_size->height, 40u);
}

TEST_F(SidebarWindow, AProcessWithoutAnAdmittedAccountGetsAnEmptyOne) {
  auto snapshot = host_state->link().collector_snapshot();
  snapshot.bindings.clear();
  host_state->link().store_snapshot(snapshot);
  shell::create_sidebar_window(app->app, request);
  EXPECT_EQ(entry()->wxid, "");
}

TEST_F(SidebarWindow, AFailedBuildBlocksTheLabelForThirtySeconds) {
  app->backend.fail(Failure::window_build);
  shell::create_sidebar_window(app->app, request);
  EXPECT_FALSE(entry());
  EXPECT_FALSE(claimed());
  const auto failed_at = clock.monotonic_now();
  // Still blocked 1 ms before the 30 s mark and free exactly at it, so the bound is exclusive.
  EXPECT_TRUE(blocked_at(failed_at + 29'999ms));
  EXPECT_FALSE(blocked_at(failed_at + 30'000ms));
  EXPECT_EQ(shell::stage.load(), shell::Stage::idle);
}

TEST_F(SidebarWindow, WithoutANativeHandleTheEntryHasNoWindowAndNoStyleIsTouched) {
  // The window builds but reports no native handle: the entry is still registered, without a
  // window handle, and the window system receives no call at all.
  app->backend.fail(Failure::native_handle);
  shell::create_sidebar_window(app->app, request);
  ASSERT_TRUE(entry());
  EXPECT_FALSE(entry()->sidebar_hwnd);
  EXPECT_TRUE(windows->calls().empty());
  EXPECT_FALSE(claimed());
}

TEST_F(SidebarWindow, APoisonedEntryMapCountsAsAFailedCreation) {
  // With the entry map poisoned, the claim is released and the label is blocked at once, as after
  // a failed build.
  shell_state->sidebars.poison_entries();
  shell::create_sidebar_window(app->app, request);
  EXPECT_FALSE(claimed());
  EXPECT_TRUE(blocked_at(clock.monotonic_now()));
  EXPECT_EQ(shell::stage.load(), shell::Stage::idle);
}

TEST(WebviewDataDir, TheDataDirOptionWinsOverThePerUserFolder) {
  PerUserFolder folder;
  // Default options give the per-user folder's sidebar/wv2; a data_dir option replaces that path
  // whole.
  EXPECT_EQ(shell::webview_data_dir({}), folder.dir() / "sidebar" / "wv2");
  EXPECT_EQ(shell::webview_data_dir(shell::Options{
                .data_dir = "/srv/wv", .backend_origin_arg = {}, .anchor_process = {}}),
            "/srv/wv");
}

} // namespace
