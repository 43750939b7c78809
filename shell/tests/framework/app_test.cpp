/*
 * Tests framework::App over MemoryApp, an in-memory backend that records each call as a string,
 * fails the operations it is told to, and runs work from other threads only when pumped. The tests
 * cover managed state per type, window creation and operations, how other threads wait for the
 * pump, posters taken from the builder, window events, and framework::run with its setup and run
 * events.
 */
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "memory_app.hpp"

namespace {

using framework::App;
using framework::PhysicalSize;
using framework::RunEvent;
using framework::WindowEvent;
using framework::memory::Failure;
using framework_test::labelled;
using framework_test::MemoryApp;
using testing::ElementsAre;

struct Counter {
  int value = 0;
};

TEST(ManagedState, OneValuePerType) {
  framework::Builder builder;
  // A second Counter is refused and the first is kept, so state<Counter> later yields 4, not 5.
  EXPECT_TRUE(builder.manage(std::make_shared<Counter>(Counter{4})));
  EXPECT_FALSE(builder.manage(std::make_shared<Counter>(Counter{5})));
  EXPECT_TRUE(builder.manage(std::make_shared<std::string>("text")));
  MemoryApp fixture(std::move(builder));

  EXPECT_EQ(fixture.app.state<Counter>()->value, 4);
  EXPECT_EQ(*fixture.app.try_state<std::string>(), "text");
  EXPECT_EQ(fixture.app.try_state<double>(), nullptr);
}

TEST(ManagedStateDeathTest, LookingUpAnUnmanagedTypeStopsTheProgram) {
  MemoryApp fixture;
  // The pattern is anchored, so the message must begin with this text.
  EXPECT_DEATH(fixture.app.state<double>(), "^state not managed for field");
}

TEST(Windows, CreationRecordsTheSettingsAndRefusesALabelInUse) {
  MemoryApp fixture;
  auto settings = labelled("sidebar-1");
  settings.title = "Sidebar";
  settings.visible = false;
  settings.inner_size = {400, 600};
  settings.init_scripts = {"a", "b"};
  ASSERT_TRUE(fixture.app.create_window(settings));

  const auto state = fixture.backend.window("sidebar-1").value();
  EXPECT_EQ(state.settings.title, "Sidebar");
  EXPECT_FALSE(state.settings.visible);
  EXPECT_THAT(state.settings.init_scripts, ElementsAre("a", "b"));
  // The recorded size comes from the requested inner size, 400 wide.
  EXPECT_EQ(state.size.width, 400u);
  EXPECT_EQ(fixture.app.create_window(settings).error().message,
            "a window labelled \"sidebar-1\" already exists");
  EXPECT_TRUE(fixture.app.window("sidebar-1"));
  EXPECT_FALSE(fixture.app.window("sidebar-2"));
}

TEST(Windows, AFailedBuildLeavesTheLabelFree) {
  MemoryApp fixture;
  // The failed build must not reserve the label; once fail(..., false) clears the failure, the
  // same label builds.
  fixture.backend.fail(Failure::window_build);
  EXPECT_FALSE(fixture.app.create_window(labelled("sidebar-1")));
  EXPECT_FALSE(fixture.app.window("sidebar-1"));

  fixture.backend.fail(Failure::window_build, false);
  EXPECT_TRUE(fixture.app.create_window(labelled("sidebar-1")));
}

TEST(Windows, OperationsReachTheBackendOrReportItsFailure) {
  MemoryApp fixture;
  const auto window = fixture.window("sidebar-1");

  EXPECT_TRUE(window.native_handle());
  EXPECT_TRUE(window.set_inner_size({400, 300}));
  EXPECT_EQ(window.inner_size().value().height, 300u);
  EXPECT_TRUE(window.set_size_limits(PhysicalSize{340, 200}, std::nullopt));
  EXPECT_TRUE(window.set_focusable(true));
  EXPECT_TRUE(window.start_resize_drag(framework::ResizeEdge::west));
  // A size limit left unset appears as "-".
  EXPECT_THAT(fixture.backend.calls(),
              ElementsAre("create sidebar-1", "native_handle sidebar-1",
                          "set_inner_size sidebar-1 400x300", "inner_size sidebar-1",
                          "set_size_limits sidebar-1 340x200 -", "set_focusable sidebar-1 true",
                          "start_resize_drag sidebar-1 west"));

  // With only these three failures set, set_inner_size fails as well.
  for (const auto failure : {Failure::native_handle, Failure::inner_size, Failure::resize_drag}) {
    fixture.backend.fail(failure);
  }
  EXPECT_FALSE(window.native_handle());
  EXPECT_FALSE(window.inner_size());
  EXPECT_FALSE(window.set_inner_size({1, 1}));
  EXPECT_FALSE(window.start_resize_drag(framework::ResizeEdge::east));

  ASSERT_TRUE(window.destroy());
  // After destroy, the handle still exists but every operation reports the window as not found.
  EXPECT_EQ(window.inner_size().error().message, "window not found: sidebar-1");
}

TEST(MainThread, OtherThreadsWaitForThePump) {
  MemoryApp fixture;
  const auto window = fixture.window("sidebar-1");
  auto size = std::async(std::launch::async, [&] { return window.inner_size(); });
  std::vector<int> order;
  std::thread poster([&] {
    for (int i = 0; i < 3; ++i) {
      fixture.app.run_on_main([&order, i] { order.push_back(i); });
    }
  });
  poster.join();

  // Before any pump, neither the query from the async task nor the closures posted by the thread
  // have reached the backend.
  EXPECT_THAT(fixture.backend.calls(), ElementsAre("create sidebar-1"));
  // Pumping repeats until the blocked inner_size call has been served on this thread.
  while (size.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    fixture.backend.pump();
  }
  // A window from labelled is 800 wide unless settings say otherwise.
  EXPECT_EQ(size.get().value().width, 800u);
  // One more pump makes sure the posted closures have run; they run in the order posted.
  fixture.backend.pump();
  EXPECT_THAT(order, ElementsAre(0, 1, 2));
}

TEST(MainThread, APosterFromTheBuilderReachesTheLoopOnlyWhileItRuns) {
  framework::Builder builder;
  const auto post = builder.main_thread_poster();
  std::vector<std::string> ran;
  // A poster taken before the build has no loop to reach and returns false without running the
  // closure.
  EXPECT_FALSE(post([&ran] { ran.push_back("before the build"); }));
  {
    MemoryApp fixture(std::move(builder));
    // The moved-from builder hands out a poster that is not tied to the application.
    EXPECT_FALSE(builder.main_thread_poster()([] {}));
    ASSERT_TRUE(post([&ran] { ran.push_back("posted"); }));
    // Posting only queues the closure; it runs on the next pump.
    EXPECT_TRUE(ran.empty());
    fixture.backend.pump();
    EXPECT_THAT(ran, ElementsAre("posted"));
  }
  EXPECT_FALSE(post([&ran] { ran.push_back("after the application"); }));
  EXPECT_THAT(ran, ElementsAre("posted"));
}

TEST(MainThread, WindowEventsComeFromTheLoop) {
  MemoryApp fixture;
  const auto window = fixture.window("sidebar-1");
  std::vector<std::uint32_t> widths;
  window.on_window_event([&](const WindowEvent& event) {
    if (event.kind == WindowEvent::Kind::resized) {
      widths.push_back(event.size.width);
    }
  });

  // An injected resize reaches the handler at once, while the resize caused by set_inner_size
  // arrives only with the pump.
  fixture.backend.inject_resize("sidebar-1", {350, 600});
  ASSERT_TRUE(window.set_inner_size({400, 600}));
  ASSERT_TRUE(window.set_inner_size({400, 600})); // no change, no event
  EXPECT_THAT(widths, ElementsAre(350u));
  fixture.backend.pump();
  EXPECT_THAT(widths, ElementsAre(350u, 400u));
}

// Records window destruction and exit requests as strings, and by default prevents an exit request
// that carries no code.
struct Recorded {
  std::vector<std::string> events;
  bool prevent_uncoded_exit = true;

  framework::RunEventHandler handler() {
    return [this](App&, RunEvent& event) {
      switch (event.kind) {
      case RunEvent::Kind::window_destroyed:
        events.push_back("destroyed " + event.label);
        break;
      case RunEvent::Kind::exit_requested:
        events.push_back("exit " + (event.exit_code ? std::to_string(*event.exit_code) : "-"));
        if (!event.exit_code && prevent_uncoded_exit) {
          event.prevent_exit();
        }
        break;
      default:
        break;
      }
    };
  }
};

// Destroying the last window raises an exit request without a code, which Recorded prevents;
// app.exit(3) then raises a coded request that ends the loop, so run returns 3.
TEST(Run, SetupRunsOnTheLoopAndRunEventsFollowTheWindows) {
  framework::Builder builder;
  int setups = 0;
  std::thread worker;
  std::thread::id setup_thread;
  builder.setup([&](App& app) {
    ++setups;
    setup_thread = std::this_thread::get_id();
    app.create_window(labelled("sidebar-1")).value();
    // Another thread's window work waits for the running loop.
    worker = std::thread([app] {
      app.create_window(labelled("sidebar-2")).value();
      app.window("sidebar-1")->destroy().value();
      app.window("sidebar-2")->destroy().value();
      app.exit(3);
    });
  });
  MemoryApp fixture(std::move(builder));
  Recorded recorded;

  // run executes setup once on the calling thread, which is what lets the worker's window calls
  // proceed.
  EXPECT_EQ(framework::run(fixture.app, recorded.handler()), 3);
  worker.join();

  EXPECT_EQ(setups, 1);
  EXPECT_EQ(setup_thread, std::this_thread::get_id());
  EXPECT_THAT(recorded.events,
              ElementsAre("destroyed sidebar-1", "destroyed sidebar-2", "exit -", "exit 3"));
  // Once run has returned, work can no longer be posted to the loop.
  EXPECT_FALSE(fixture.app.run_on_main([] {}));
}

TEST(Run, ClosingTheLastWindowEndsTheLoopUnlessPrevented) {
  framework::Builder builder;
  builder.setup([](App& app) { app.create_window(labelled("sidebar-1")).value(); });
  MemoryApp fixture(std::move(builder));
  Recorded recorded;
  // With prevention off, the uncoded exit request after the last window closes ends the loop with
  // code 0.
  recorded.prevent_uncoded_exit = false;
  std::thread user([&] { fixture.backend.close_window("sidebar-1"); });

  EXPECT_EQ(framework::run(fixture.app, recorded.handler()), 0);
  user.join();

  EXPECT_THAT(recorded.events, ElementsAre("destroyed sidebar-1", "exit -"));
}

} // namespace
