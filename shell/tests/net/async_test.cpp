/*
 * Exercises the async runtime. It covers blocking on tasks from plain threads, detached spawns,
 * cancel signals, select between two tasks, and deadline arithmetic. Small coroutine helpers sleep
 * and then answer, fail, or wait on a cancel receiver. The tests combine these helpers under
 * async::select, whose result is a variant indexed by the winning branch. A Gate lets a test
 * thread wait until a task has reached a chosen point.
 */
#include "async/async.hpp"
#include "loopback_server.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

async::Task<int> answer_after(async::Clock::duration delay, int value) {
  co_await async::sleep_for(delay);
  co_return value;
}

async::Task<void> fail_soon() {
  co_await async::sleep_for(1ms);
  throw std::runtime_error("task failed");
}

TEST(Runtime, RunsTasksForPlainThreadsAndPropagatesFailures) {
  EXPECT_GE(async::Runtime::default_threads(), 2u);
  async::Runtime runtime;
  EXPECT_EQ(runtime.block_on(answer_after(1ms, 42)), 42);
  EXPECT_THROW(runtime.block_on(fail_soon()), std::runtime_error);
}

async::Task<void> fail_at_once() {
  throw std::runtime_error("detached task failed");
  co_return;
}

TEST(Runtime, ReportsAnExceptionEscapingADetachedTaskAndKeepsRunning) {
  // A single worker is what makes the ordering claimed below hold.
  async::Runtime runtime(1);
  testing::internal::CaptureStderr();
  runtime.spawn(fail_at_once());
  // One worker takes tasks in order: the failed one has ended when this one answers.
  EXPECT_EQ(runtime.block_on(answer_after(0ms, 7)), 7);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::HasSubstr("detached task failed"));
}

TEST(Runtime, SpawnsDetachedTasksFromAnyThread) {
  async::Runtime runtime;
  net_test::Gate done;
  // Spawns from a thread that is not a worker and that ends before the task finishes. Only the
  // opened gate shows the task ran.
  std::thread other([&] {
    runtime.spawn([](net_test::Gate& gate) -> async::Task<void> {
      co_await async::sleep_for(1ms);
      gate.open();
    }(done));
  });
  other.join();
  EXPECT_TRUE(done.wait());
}

async::Task<std::thread::id> resumed_on(async::CancelReceiver& receiver) {
  co_await receiver.wait();
  co_return std::this_thread::get_id();
}

// Opens the gate once the other branch of a select has started waiting.
async::Task<void> open_when_other_waits(net_test::Gate& gate) {
  // The hour-long sleep that follows keeps this branch from ever winning, so the select can only
  // end through the receiver.
  co_await async::sleep_for(0ms);
  gate.open();
  co_await async::sleep_for(1h);
}

TEST(CancelSignal, FiringOrDroppingTheSenderWakesTheReceiverOnItsOwnExecutor) {
  async::Runtime runtime;
  // Both ways of ending the sender must wake the waiter: firing it, and destroying it unfired.
  for (const bool drop : {false, true}) {
    auto signal = async::CancelSignal::make();
    // Held through a unique_ptr so the drop case can destroy the sender at a chosen moment.
    auto sender = std::make_unique<async::CancelSender>(std::move(signal.sender));
    net_test::Gate waiting;
    std::thread::id waiter_thread;
    // The select runs on its own thread, leaving the test thread free to fire or drop the sender
    // while the wait is pending.
    std::thread waiter([&] {
      const auto outcome = runtime.block_on(
          async::select(resumed_on(signal.receiver), open_when_other_waits(waiting)));
      waiter_thread = std::get<0>(outcome);
    });
    ASSERT_TRUE(waiting.wait());
    if (drop)
      sender.reset();
    else
      sender->fire();
    waiter.join();
    EXPECT_NE(waiter_thread, std::this_thread::get_id()) << "resumed inline by the firing thread";
  }
}

TEST(CancelSignal, AFiredSignalCompletesEveryLaterWaitAtOnce) {
  async::Runtime runtime;
  auto signal = async::CancelSignal::make();
  EXPECT_FALSE(signal.receiver.fired());
  signal.sender.fire();
  EXPECT_TRUE(signal.receiver.fired());
  // Each wait returns at once, so the first wait does not consume the fired state.
  runtime.block_on(signal.receiver.wait());
  runtime.block_on(signal.receiver.wait());
}

TEST(Select, TheFirstToFinishWinsAndTheOtherIsCancelled) {
  async::Runtime runtime;
  auto signal = async::CancelSignal::make();
  const auto started = async::Clock::now();
  // Neither loser would end by itself within the test's time: the cancellation must end it.
  auto timer_wins = runtime.block_on(async::select(signal.receiver.wait(), answer_after(1ms, 7)));
  // The signal is still unfired here, so the 1 ms timer must win.
  ASSERT_EQ(timer_wins.index(), 1u);
  EXPECT_EQ(std::get<1>(timer_wins), 7);
  signal.sender.fire();
  auto cancel_wins = runtime.block_on(async::select(signal.receiver.wait(), answer_after(1h, 7)));
  EXPECT_EQ(cancel_wins.index(), 0u);
  // The 30 s bound only holds if the 1 h loser of the second select was cancelled rather than
  // awaited.
  EXPECT_LT(async::Clock::now() - started, 30s);
}

TEST(Select, EitherBranchMayWinWhenBothAreReady) {
  async::Runtime runtime;
  int first_wins = 0;
  constexpr int trials = 200;
  // Both branches are ready in each of 200 trials. Requiring a count above 0 and below 200 shows
  // the winner is not fixed to one side.
  for (int i = 0; i < trials; ++i) {
    auto signal = async::CancelSignal::make();
    signal.sender.fire();
    const auto outcome = runtime.block_on(
        async::select(signal.receiver.wait(), []() -> async::Task<int> { co_return 1; }()));
    first_wins += outcome.index() == 0;
  }
  EXPECT_GT(first_wins, 0);
  EXPECT_LT(first_wins, trials);
}

TEST(Select, TheWinnersExceptionPropagates) {
  async::Runtime runtime;
  // fail_soon finishes after 1 ms, and its exception comes out of block_on instead of a value.
  EXPECT_THROW(runtime.block_on(async::select(fail_soon(), answer_after(1h, 1))),
               std::runtime_error);
}

TEST(DeadlineAfter, SaturatesAtThirtyYears) {
  using namespace std::chrono;
  const auto now = async::Clock::now();
  // A zero delay must give a deadline no later than the current time.
  const auto immediate = async::deadline_after(0ms);
  EXPECT_LE(immediate, async::Clock::now());
  // The maximum millisecond count cannot be added to the clock's time; the checks require it to
  // come back between 29 and 31 years ahead.
  const auto far = async::deadline_after(milliseconds::max());
  EXPECT_GT(far, now + years(29));
  EXPECT_LT(far, now + years(31));
  // A representable 40-year delay must not be cut down, so the 30-year cap applies only to delays
  // that overflow.
  EXPECT_GE(async::deadline_after(hours(24 * 365 * 40)), now + years(39));
}

} // namespace
