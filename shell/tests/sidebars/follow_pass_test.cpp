/*
 * Tests one pass of the follow loop. Each pass places every sidebar window beside its target and
 * keeps it directly beneath the target in the stacking order. It also hides the sidebar while the
 * target is minimised and takes over a width the user dragged once the drag settles. The fixture
 * shares one in-memory window system, manual clock, shell state and host state with the app it
 * builds. add_sidebar registers a target and a hidden sidebar, and pass advances the clock and
 * runs one pass. Window-system calls are recorded and drained by take_calls, so each test sees
 * exactly what one pass did. As on the desktop, every size change of a sidebar is fed back as a
 * resized window event.
 */
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/state.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "shell/follow_pass.hpp"
#include "shell/options.hpp"
#include "shell/prefs.hpp"
#include "shell/run_events.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "sync/channel.hpp"
#include "test_runtime.hpp"
#include "win/memory/memory_window_system.hpp"

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;
using win::memory::Call;
using win::memory::CornerCall;
using win::memory::PosCall;
using win::memory::ShowCall;
using win::memory::StyleCall;

constexpr win::Rect screen{0, 0, 1920, 1080};
constexpr win::Rect work_area{0, 0, 1920, 1040};
constexpr std::uint32_t first_placement = 0x4010;
constexpr std::uint32_t later_placement = 0x4014;
constexpr std::uint32_t restack = 0x4013;
constexpr std::uint32_t frame_refresh = 0x4237;

// Handles stay 0 until add_sidebar assigns them.
struct Sidebar {
  std::string label;
  win::Handle target = 0;
  win::Handle window = 0;
};

class FollowPass : public testing::Test {
protected:
  FollowPass() {
    windows->add_monitor({screen, work_area});
    // As on the desktop, every size change of a sidebar comes back as a window event.
    windows->on_size_change([this](win::Handle window, std::int32_t width, std::int32_t height) {
      for (const auto& sidebar : sidebars) {
        if (sidebar.window == window) {
          resized(sidebar, width, height);
        }
      }
    });
  }

  // The app manages the same shared objects the fixture holds, so tests read back what a pass
  // changed in them.
  framework::Builder builder() {
    framework::Builder builder;
    builder.manage<win::WindowSystem>(windows);
    builder.manage(shell);
    startup::manage_host(builder, host);
    builder.manage(std::make_shared<shell::Options>());
    builder.manage(std::make_shared<shell::WhitelistStore>());
    return builder;
  }

  // A chat window of process `pid` and its hidden, not yet placed sidebar with a page.
  Sidebar add_sidebar(std::uint32_t pid, win::Rect target_rect) {
    Sidebar sidebar{.label = "sidebar-" + std::to_string(pid),
                    .target = windows->add_window({.pid = pid, .rect = target_rect}),
                    .window = windows->add_window({.pid = 1,
                                                   .rect = {120, 120, 520, 720},
                                                   .visible = false,
                                                   .ex_style = win::ex_style::app_window})};
    app.window(sidebar.label);
    EXPECT_TRUE(app.backend.listen(sidebar.label, "toolbar:host").answer.get().ok);
    auto entry = shell::new_sidebar_entry(sidebar.label, pid, false, 2, clock);
    entry.sidebar_hwnd = sidebar.window;
    entry.target_hwnd = sidebar.target;
    shell->sidebars.put(sidebar.label, std::move(entry));
    sidebars.push_back(sidebar);
    return sidebar;
  }

  // The follow loop's next pass; the reconcile pass is kept out of the way.
  void pass(std::chrono::nanoseconds after = 200ms) {
    clock.advance(after);
    loop.reconcile_clock = clock.monotonic_now();
    shell::run_follow_pass(app.app, test_support::test_runtime(), loop, creations);
  }

  // Draining the log keeps each test's expectations to the calls made since the last drain.
  std::vector<Call> take_calls() {
    auto calls = windows->calls();
    windows->clear_calls();
    return calls;
  }

  // Both the lookup result and the optional entry must hold a value, or this throws.
  shell::SidebarEntry entry(const Sidebar& sidebar) {
    return shell->sidebars.entry(sidebar.label).value().value();
  }

  win::Rect rect(win::Handle window) { return windows->window(window)->rect; }

  // The user drags the sidebar's edge (or the window's size limits resize it); its rectangle
  // changes and the framework reports it.
  void drag(const Sidebar& sidebar, win::Rect to) {
    windows->update(sidebar.window, [&](win::memory::WindowSpec& spec) { spec.rect = to; });
    resized(sidebar, to.width(), to.height());
  }

  // Only the kind and the new size are reported, as the framework would report them.
  void resized(const Sidebar& sidebar, std::int32_t width, std::int32_t height) {
    shell::on_window_event(
        *shell, sidebar.label,
        {.kind = framework::WindowEvent::Kind::resized,
         .size = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}});
  }

  // The payloads of toolbar.side events emitted to this page, in the order they were emitted.
  std::vector<framework::Json> side_events(const Sidebar& sidebar) {
    std::vector<framework::Json> sides;
    for (const auto& event : app.emitted(sidebar.label)) {
      if (event["type"] == "toolbar.side") {
        sides.push_back(event["payload"]);
      }
    }
    return sides;
  }

  // Empty when no pass has saved the preferences.
  std::optional<std::string> saved_prefs() { return read_file(shell::prefs_path()); }

  // Another window pushed in between the target and its sidebar.
  void slip_between(const Sidebar& sidebar, win::Handle intruder) {
    windows->raise(intruder);
    windows->raise(sidebar.target);
  }

  // The window right after the given one in the stacking order, or 0 when it is absent or last.
  win::Handle beneath(win::Handle window) {
    const auto order = windows->stacking();
    const auto at = std::find(order.begin(), order.end(), window);
    return at == order.end() || std::next(at) == order.end() ? 0 : *std::next(at);
  }

  PerUserFolder folder;
  // After one default pass, the wall time reads 1'700'000'000 s plus 200 ms, the follow clock
  // value the first test expects.
  concurrency::ManualClock clock{concurrency::MonotonicTime{},
                                 concurrency::WallTime{1'700'000'000s}};
  std::shared_ptr<win::memory::MemoryWindowSystem> windows =
      std::make_shared<win::memory::MemoryWindowSystem>();
  std::shared_ptr<shell::ShellState> shell =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{}, clock);
  std::shared_ptr<host::HostState> host =
      std::make_shared<host::HostState>(test_support::test_runtime());
  // Declared after windows, shell and host, so builder() finds them constructed.
  framework_test::MemoryApp app{builder()};
  std::pair<shell::CreationSender, shell::CreationReceiver> channel =
      concurrency::make_channel<shell::SidebarCreateRequest>();
  shell::CreationSender& creations = channel.first;
  // The loop state starts at the clock's current monotonic time.
  shell::FollowLoopState loop = shell::FollowLoopState::starting_at(clock.monotonic_now());
  std::vector<Sidebar> sidebars;
};

// The first placement docks at 1000 + 8 = 1008, inserted beneath the target. It then sets square
// corners, shows the sidebar without activating it, switches the style, and refreshes the frame.
// The entry records the placement, the foreground and the right side. Right is not announced, so
// no side event is emitted.
TEST_F(FollowPass, FirstPlacementDocksBeneathTheTargetAndASteadyStateMakesNoWindowCalls) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  windows->set_foreground(chat.target);
  pass();
  EXPECT_THAT(
      take_calls(),
      ElementsAre(Call{PosCall{chat.window, chat.target, 1008, 0, 400, 700, first_placement}},
                  Call{CornerCall{chat.window, win::CornerPreference::do_not_round}},
                  Call{ShowCall{chat.window, win::ShowCommand::show_no_activate}},
                  Call{StyleCall{chat.window, win::ex_style::tool_window}},
                  Call{PosCall{chat.window, std::nullopt, 0, 0, 0, 0, frame_refresh}}));
  EXPECT_EQ(beneath(chat.target), chat.window);
  const auto placed = entry(chat);
  EXPECT_TRUE(placed.placed_once);
  EXPECT_EQ(placed.placed, (shell::PlacedRect{1008, 0, 400, 700}));
  EXPECT_TRUE(placed.foreground);
  EXPECT_EQ(placed.side, "right");
  EXPECT_THAT(side_events(chat), IsEmpty());
  EXPECT_EQ(shell::follow_clock_ms.load(), 1'700'000'000'200u);

  // Nothing has changed, so ten further passes make no window calls.
  for (int round = 0; round < 10; ++round) {
    pass();
    EXPECT_THAT(take_calls(), IsEmpty()) << round;
  }
}

// At 144 DPI the square is 40 × 144 / 96 = 60, and a collapsed sidebar gets round corners.
TEST_F(FollowPass, ACollapsedSidebarIsASquareSizedByTheTargetsDpi) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  windows->update(chat.target, [](auto& spec) { spec.dpi = 144; });
  shell->sidebars.update(chat.label, [&](shell::SidebarEntry& e) { e.collapsed = true; });
  pass();
  const auto calls = take_calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], (Call{PosCall{chat.window, chat.target, 1008, 0, 60, 60, first_placement}}));
  EXPECT_EQ(calls[1], (Call{CornerCall{chat.window, win::CornerPreference::round}}));
}

// After the first placement a move is a single position call without an insert-after window: 1100
// + 8 = 1108.
TEST_F(FollowPass, AMovedTargetIsFollowedWithOneWindowCall) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  pass();
  take_calls();
  windows->update(chat.target, [](auto& spec) { spec.rect = {100, 50, 1100, 750}; });
  pass();
  EXPECT_THAT(take_calls(), ElementsAre(Call{PosCall{chat.window, std::nullopt, 1108, 50, 400, 700,
                                                     later_placement}}));
  EXPECT_EQ(rect(chat.window), (win::Rect{1108, 50, 1508, 750}));
}

// The right side would need 2008 + 400 px, more than 1920, so the sidebar docks left at 1000 - 8 -
// 400 = 592. The change is announced once, and a pass with the side unchanged emits nothing more.
TEST_F(FollowPass, ASideChangeIsAnnouncedToThePageOnce) {
  const auto chat = add_sidebar(7, {1000, 0, 2000, 700});
  pass();
  EXPECT_EQ(rect(chat.window), (win::Rect{592, 0, 992, 700}));
  EXPECT_THAT(side_events(chat), ElementsAre(framework::Json{{"side", "left"}}));
  pass();
  EXPECT_EQ(side_events(chat).size(), 1u);

  windows->update(chat.target, [](auto& spec) { spec.rect = {0, 0, 1000, 700}; });
  pass();
  EXPECT_THAT(side_events(chat),
              ElementsAre(framework::Json{{"side", "left"}}, framework::Json{{"side", "right"}}));
  EXPECT_EQ(entry(chat).side, "right");
}

// Both kinds of minimise hide the sidebar once and then leave it alone. Restoring the target shows
// the sidebar again without activating it and without a position call.
TEST_F(FollowPass, AMinimisedTargetHidesItsSidebarUntilRestored) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  pass();
  take_calls();
  // The production desktop moves a minimised window off screen; the X11 one keeps its geometry.
  for (const bool keep_rect : {false, true}) {
    windows->minimise(chat.target, keep_rect);
    pass();
    EXPECT_THAT(take_calls(), ElementsAre(Call{ShowCall{chat.window, win::ShowCommand::hide}}))
        << keep_rect;
    pass();
    EXPECT_THAT(take_calls(), IsEmpty()) << keep_rect;

    windows->restore(chat.target);
    pass();
    EXPECT_THAT(take_calls(),
                ElementsAre(Call{ShowCall{chat.window, win::ShowCommand::show_no_activate}}))
        << keep_rect;
    EXPECT_TRUE(windows->window(chat.window)->visible);
  }
}

// The first repair comes 500 ms after the first placement, as an insert beneath the target. The
// second slip comes within the rate limit of that repair, but the target has just returned to the
// front, so it is repaired in the same pass.
TEST_F(FollowPass, ATargetComingToTheFrontHasItsSidebarPutBackBeneathAtOnce) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  const auto other = windows->add_window({.pid = 99, .rect = {200, 200, 900, 600}});
  windows->set_foreground(chat.target);
  pass();
  slip_between(chat, other);
  pass(500ms);
  EXPECT_THAT(take_calls(),
              testing::Contains(Call{PosCall{chat.window, chat.target, 0, 0, 0, 0, restack}}));

  // Right after that repair the rate limit would hold a second one back, but the target has just
  // come to the front again.
  windows->set_foreground(other);
  pass();
  slip_between(chat, other);
  windows->set_foreground(chat.target);
  pass();
  EXPECT_THAT(take_calls(),
              ElementsAre(Call{PosCall{chat.window, chat.target, 0, 0, 0, 0, restack}}));
  EXPECT_EQ(beneath(chat.target), chat.window);
}

// With passes 200 ms apart, the second repair lands between 2 s and 2.5 s after the first, and it
// takes exactly one restack call.
TEST_F(FollowPass, WhileTheTargetStaysInFrontRepairsComeAtMostEveryTwoSeconds) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  const auto other = windows->add_window({.pid = 99, .rect = {200, 200, 900, 600}});
  windows->set_foreground(chat.target);
  pass();
  slip_between(chat, other);
  pass(500ms);
  EXPECT_EQ(beneath(chat.target), chat.window);
  take_calls();

  slip_between(chat, other);
  auto waited = 0ms;
  while (beneath(chat.target) != chat.window && waited < 5s) {
    pass();
    waited += 200ms;
  }
  EXPECT_GE(waited, 2s);
  EXPECT_LE(waited, 2500ms);
  EXPECT_THAT(take_calls(),
              ElementsAre(Call{PosCall{chat.window, chat.target, 0, 0, 0, 0, restack}}));
}

// The drag is noticed on the next pass, and 700 ms later it is still not taken. One nanosecond
// more settles it, so settling needs more than 700 ms. The width 480 is then saved, and the next
// pass gives the other sidebar the same width at 900 + 8 = 908.
TEST_F(FollowPass, ADraggedWidthIsTakenOverOnceItSettles) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  const auto other = add_sidebar(8, {0, 300, 900, 1000});
  pass();
  take_calls();

  drag(chat, {1008, 0, 1488, 700});
  pass();
  pass(700ms);
  EXPECT_THAT(take_calls(), IsEmpty());
  EXPECT_EQ(shell->prefs.lock()->width, 400);

  pass(1ns);
  EXPECT_EQ(rect(chat.window), (win::Rect{1008, 0, 1488, 700}));
  EXPECT_EQ(shell->prefs.lock()->width, 480);
  const auto saved = saved_prefs();
  ASSERT_TRUE(saved.has_value());
  EXPECT_EQ(framework::Json::parse(*saved)["width"], 480);

  pass();
  EXPECT_EQ(rect(other.window), (win::Rect{908, 300, 1388, 1000}));
  take_calls();
  // The pass's own resize of the other sidebar comes back as a window event; it is no user drag,
  // and nothing moves again.
  for (int round = 0; round < 10; ++round) {
    pass();
    EXPECT_THAT(take_calls(),
                testing::Not(testing::Contains(testing::VariantWith<PosCall>(testing::_))))
        << round;
  }
  EXPECT_EQ(shell->prefs.lock()->width, 480);
  EXPECT_EQ(rect(chat.window), (win::Rect{1008, 0, 1488, 700}));
  EXPECT_EQ(rect(other.window), (win::Rect{908, 300, 1388, 1000}));
}

// The taken-over width is fitted. Past the right edge it is 1920 - 1500 = 420; past the left edge
// the sidebar is moved to 0 and keeps 412; 700 is cut to 560. Each row forgets its sidebar so that
// only one entry is placed.
TEST_F(FollowPass, ATakenOverWidthStaysWithinItsRangeAndTheWorkArea) {
  struct Row {
    const char* name;
    win::Rect target;
    win::Rect dragged;
    PosCall fitted;
    std::int64_t width;
  };
  const Row rows[] = {
      {"past the right edge",
       {492, 0, 1492, 700},
       {1500, 0, 2000, 700},
       {0, std::nullopt, 1500, 0, 420, 700, later_placement},
       420},
      {"past the left edge",
       {420, 0, 1900, 700},
       {-88, 0, 412, 700},
       {0, std::nullopt, 0, 0, 412, 700, later_placement},
       412},
      {"wider than allowed",
       {0, 0, 1000, 700},
       {1008, 0, 1708, 700},
       {0, std::nullopt, 1008, 0, 560, 700, later_placement},
       560},
  };
  std::uint32_t pid = 7;
  for (const auto& row : rows) {
    const auto chat = add_sidebar(pid++, row.target);
    pass();
    take_calls();
    drag(chat, row.dragged);
    pass();
    pass(701ms);
    auto fitted = row.fitted;
    fitted.window = chat.window;
    const auto calls = take_calls();
    ASSERT_FALSE(calls.empty()) << row.name;
    EXPECT_EQ(calls.front(), Call{fitted}) << row.name;
    EXPECT_EQ(shell->prefs.lock()->width, row.width) << row.name;
    shell->sidebars.forget(chat.label);
  }
}

// Both entries become pending on the same pass and settle together. The width of the later label,
// sidebar-8, is the one kept and saved.
TEST_F(FollowPass, TwoWidthsTakenOverInOnePassSaveTheLaterLabels) {
  const auto first = add_sidebar(7, {0, 0, 1000, 700});
  const auto second = add_sidebar(8, {0, 300, 900, 1000});
  pass();
  // Both widths change without a window event: the width check notices them.
  windows->update(first.window, [](auto& spec) { spec.rect.right = spec.rect.left + 500; });
  windows->update(second.window, [](auto& spec) { spec.rect.right = spec.rect.left + 450; });
  pass();
  EXPECT_TRUE(entry(first).resize_pending);
  EXPECT_TRUE(entry(second).resize_pending);
  pass(701ms);
  EXPECT_EQ(shell->prefs.lock()->width, 450);
  EXPECT_EQ(framework::Json::parse(saved_prefs().value())["width"], 450);
}

// A resize to the preferred width of 400 is taken as the pass's own and leaves nothing pending,
// while 401 counts as a user resize.
TEST_F(FollowPass, AResizeToThePreferredWidthIsNoUserResize) {
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  pass();
  resized(chat, 400, 700);
  pass();
  EXPECT_FALSE(entry(chat).resize_pending);
  resized(chat, 401, 700);
  pass();
  EXPECT_TRUE(entry(chat).resize_pending);
}

// Collapsed at the default DPI, the square is 40 px at 1008, 0. After expanding, the size limits
// turn it into 340 × 200 before any pass. The passes bring back the preferred 480 × 700 without
// treating that size as a drag, so nothing is saved.
TEST_F(FollowPass, ExpandingShowsThePreferredWidthWhatTheSizeLimitsMadeOfTheSquare) {
  shell->prefs.lock()->width = 480;
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  pass();
  ASSERT_TRUE(shell->sidebars.set_collapsed(chat.label, true));
  pass();
  EXPECT_EQ(rect(chat.window), (win::Rect{1008, 0, 1048, 40}));

  ASSERT_TRUE(shell->sidebars.set_collapsed(chat.label, false));
  // The window's smallest expanded size brings the square up to it before the next pass.
  drag(chat, {1008, 0, 1348, 200});
  for (int round = 0; round < 10; ++round)
    pass();
  EXPECT_EQ(rect(chat.window), (win::Rect{1008, 0, 1488, 700}));
  EXPECT_FALSE(entry(chat).resize_pending);
  EXPECT_EQ(shell->prefs.lock()->width, 480);
  EXPECT_FALSE(saved_prefs().has_value());
}

// With the preferences lock poisoned, the layout uses the default width of 400, and a settled drag
// is neither taken over nor saved. With the entries poisoned as well, a moved target gets no
// window call, because the pass stops.
TEST_F(FollowPass, PoisonedLocksFallBackToTheDefaultWidthSkipTheSaveAndStopThePass) {
  shell->prefs.lock()->width = 480;
  shell->prefs.poison();
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  pass();
  EXPECT_EQ(rect(chat.window), (win::Rect{1008, 0, 1408, 700}));

  drag(chat, {1008, 0, 1508, 700});
  pass();
  pass(701ms);
  EXPECT_FALSE(entry(chat).resize_pending);
  EXPECT_EQ(shell->prefs.lock()->width, 480);
  EXPECT_FALSE(saved_prefs().has_value());

  shell->sidebars.poison_entries();
  take_calls();
  windows->update(chat.target, [](auto& spec) { spec.rect = {100, 50, 1100, 750}; });
  pass();
  EXPECT_THAT(take_calls(), IsEmpty());
}

// At 499 ms the reconcile pass does not run: the entry survives and reconcile_clock keeps its
// value. At 500 ms the pass removes the entry, the window is gone after the main loop is pumped,
// and reconcile_clock moves to now.
TEST_F(FollowPass, TheReconcilePassRunsOnceHalfASecondHasPassed) {
  // No collector snapshot admits the process: a reconcile pass tears its sidebar down.
  const auto chat = add_sidebar(7, {0, 0, 1000, 700});
  for (const auto since : {499ms, 500ms}) {
    clock.advance(200ms);
    const auto now = clock.monotonic_now();
    loop.reconcile_clock = now - since;
    shell::run_follow_pass(app.app, test_support::test_runtime(), loop, creations);
    EXPECT_EQ(shell->sidebars.entry(chat.label).value().has_value(), since == 499ms)
        << since.count();
    // The window is destroyed on the main loop, not by the pass itself.
    app.backend.pump();
    EXPECT_EQ(app.backend.window(chat.label).has_value(), since == 499ms) << since.count();
    EXPECT_EQ(loop.reconcile_clock, since == 500ms ? now : now - since) << since.count();
  }
}

} // namespace
