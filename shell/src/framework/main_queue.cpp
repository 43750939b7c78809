/*
 * Closures from any thread are queued under the mutex, and run_posted swaps the whole queue out,
 * so work posted while a batch runs waits for the next call.
 */
#include "framework/main_queue.hpp"

#include <utility>

namespace framework {

MainQueue::MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

bool MainQueue::post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) {
      return false;
    }
    queue_.push_back(std::move(work));
    // Only the post that finds no wake pending calls wake; later posts ride on it until run_posted
    // clears the flag.
    wake = !std::exchange(wake_pending_, true);
  }
  if (wake) {
    wake_();
  }
  return true;
}

std::size_t MainQueue::run_posted() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard lock(mutex_);
    batch.swap(queue_);
    wake_pending_ = false;
  }
  for (auto& work : batch) {
    work();
  }
  return batch.size();
}

void MainQueue::close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(queue_);
  }
  // Destroyed unlocked: a dropped closure may wake a waiter that posts again.
}

} // namespace framework
