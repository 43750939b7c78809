// The follow thread: every 200 ms it keeps each sidebar docked beside its chat window, shown or
// hidden with it and directly beneath it while it is in front, takes over the width the user
// drags a sidebar to, and now and then runs the reconcile pass.
#pragma once

#include <optional>

#include "async/runtime_fwd.hpp"
#include "framework/framework.hpp"
#include "shell/sidebar_create_request.hpp"
#include "sync/clock.hpp"
#include "win/window_system.hpp"

namespace shell {

// Owned by the follow thread and lent to each pass; the z-order clocks are shared by all
// sidebars.
struct FollowLoopState {
  concurrency::MonotonicTime reconcile_clock;
  concurrency::MonotonicTime zorder_check_clock;
  concurrency::MonotonicTime zorder_repair_clock;
  std::optional<win::Handle> last_foreground;

  // Every rate-limited step is due in the first pass.
  static FollowLoopState starting_at(concurrency::MonotonicTime now);
};

void run_follow_pass(const framework::App& app, async::Runtime& runtime, FollowLoopState& loop,
                     CreationSender& creations);

[[noreturn]] void follow_loop(framework::App app, async::Runtime& runtime,
                              CreationSender creations);

} // namespace shell
