/*
 * Tests concurrency::Poisonable and PoisonableShared. A guard gives access to the value and
 * excludes other holders. An exception thrown while a guard is held marks the lock poisoned for
 * good, yet later guards still reach the value. A guard released normally during unrelated
 * unwinding leaves the lock clean, and poison() marks it on purpose. For the shared variant, only
 * a writer guard dropped by an exception poisons.
 */
#include "sync/poisonable.hpp"

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The guard is alive when the throw happens, so it is destroyed during unwinding; the exception is
// swallowed so the test can go on to inspect the lock.
template <class Lock, class Take> void fail_while_holding(Lock& lock, Take take) {
  try {
    auto guard = take(lock);
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
}

// Takes and releases a lock from a destructor that runs while another exception unwinds.
struct LocksWhileUnwinding {
  concurrency::Poisonable<int>& lock;
  // Taken and released wholly inside a destructor that runs during another exception's unwinding;
  // the test expects no poison, so an exception already in flight when the guard was taken must
  // not count as this holder failing.
  ~LocksWhileUnwinding() {
    auto guard = lock.lock();
    *guard += 1;
  }
};

TEST(Poisonable, GuardGivesTheValueAndSerialisesHolders) {
  concurrency::Poisonable<std::vector<int>> values;
  std::vector<std::thread> threads;
  // Four threads each push 1000 values, so any unserialised pair of holders would lose updates and
  // leave fewer than 4000.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        values.lock()->push_back(i);
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  auto guard = values.lock();
  EXPECT_EQ(guard->size(), 4000u);
  EXPECT_FALSE(guard.poisoned());
}

TEST(Poisonable, HolderFailingMarksTheLockForGoodButKeepsTheValueReachable) {
  concurrency::Poisonable<std::string> text("kept");
  fail_while_holding(text, [](auto& lock) { return lock.lock(); });

  EXPECT_TRUE(text.poisoned());
  // Locking twice shows the mark survives a poisoned guard's release and the value is still
  // "kept".
  for (int take = 0; take < 2; ++take) {
    auto guard = text.lock();
    EXPECT_TRUE(guard.poisoned());
    EXPECT_EQ(*guard, "kept");
  }
}

TEST(Poisonable, NormalReleaseDuringSomeoneElsesUnwindingDoesNotPoison) {
  concurrency::Poisonable<int> counter(0);
  try {
    LocksWhileUnwinding during_unwind{counter};
    throw std::runtime_error("unrelated failure");
  } catch (const std::runtime_error&) {
  }
  auto guard = counter.lock();
  EXPECT_FALSE(guard.poisoned());
  EXPECT_EQ(*guard, 1);
}

TEST(Poisonable, PoisonOnPurposeAndGuardMovedOut) {
  concurrency::Poisonable<int> value(7);
  // The lambda returns the guard by value, so it is moved out of lock(); its release at the end of
  // the block leaves the lock clean, and only the explicit poison() marks it.
  auto take = [&] { return value.lock(); };
  {
    auto moved = take();
    EXPECT_FALSE(moved.poisoned());
  }
  value.poison();
  EXPECT_TRUE(take().poisoned());
}

TEST(PoisonableShared, OnlyAFailingWriterPoisons) {
  concurrency::PoisonableShared<int> value(3);
  // A reader dropped by an exception leaves the lock clean.
  fail_while_holding(value, [](auto& lock) { return lock.read(); });
  EXPECT_FALSE(value.poisoned());
  {
    auto first = value.read();
    auto second = value.read(); // readers share the lock
    EXPECT_EQ(*first + *second, 6);
  }

  // A writer dropped by an exception poisons, and later readers and writers both see the mark
  // while still reading and writing the value.
  fail_while_holding(value, [](auto& lock) { return lock.write(); });
  EXPECT_TRUE(value.poisoned());
  EXPECT_TRUE(value.read().poisoned());
  auto writer = value.write();
  EXPECT_TRUE(writer.poisoned());
  *writer = 4;
  EXPECT_EQ(*writer, 4);
}

} // namespace
