// Closures handed to the main thread, run there in the order they were posted.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace framework {

class MainQueue {
public:
  // `wake` is told (outside the lock) when work arrives at an idle queue.
  explicit MainQueue(std::function<void()> wake);

  // False once the queue is closed; the closure is then dropped.
  bool post(std::function<void()> work);
  // Runs what was queued when the call began; returns how many ran.
  std::size_t run_posted();
  // Drops the queued closures and refuses new ones.
  void close();

private:
  std::function<void()> wake_;
  std::mutex mutex_;
  std::deque<std::function<void()>> queue_;
  bool wake_pending_ = false;
  bool closed_ = false;
};

} // namespace framework
