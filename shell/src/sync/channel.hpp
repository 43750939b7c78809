// An unbounded first-in first-out channel with one sending end and one receiving end. Sending
// never waits; receiving waits for the next value and reports when the sender is gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace concurrency {

namespace detail {

template <class T> struct ChannelCore {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};

} // namespace detail

template <class T> class Sender {
public:
  explicit Sender(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&& other) noexcept {
    close();
    core_ = std::move(other.core_);
    return *this;
  }
  ~Sender() { close(); }

  // Queues `value`; false (and the value dropped) once the receiving end is gone.
  bool send(T value) {
    {
      std::lock_guard lock(core_->mutex);
      if (!core_->receiver_alive) {
        return false;
      }
      core_->queue.push_back(std::move(value));
    }
    core_->ready.notify_one();
    return true;
  }

private:
  void close() {
    if (!core_) {
      return;
    }
    {
      std::lock_guard lock(core_->mutex);
      core_->sender_alive = false;
    }
    core_->ready.notify_one();
    core_.reset();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T> class Receiver {
public:
  explicit Receiver(std::shared_ptr<detail::ChannelCore<T>> core) : core_(std::move(core)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    close();
    core_ = std::move(other.core_);
    return *this;
  }
  ~Receiver() { close(); }

  // The next value in sending order; nothing once the sender is gone and every value it sent
  // has been taken.
  std::optional<T> receive() {
    std::unique_lock lock(core_->mutex);
    core_->ready.wait(lock, [&] { return !core_->queue.empty() || !core_->sender_alive; });
    if (core_->queue.empty()) {
      return std::nullopt;
    }
    T value = std::move(core_->queue.front());
    core_->queue.pop_front();
    return value;
  }

private:
  void close() {
    if (!core_) {
      return;
    }
    {
      std::lock_guard lock(core_->mutex);
      core_->receiver_alive = false;
      core_->queue.clear();
    }
    core_.reset();
  }
  std::shared_ptr<detail::ChannelCore<T>> core_;
};

template <class T> std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto core = std::make_shared<detail::ChannelCore<T>>();
  return {Sender<T>(core), Receiver<T>(core)};
}

} // namespace concurrency
