// Locks that remember a holder which failed while holding them: a guard released while an
// exception unwinds marks its lock poisoned for the rest of the run. Each lock owns the value it
// guards, so the value is reachable only through a guard.
#pragma once

#include <atomic>
#include <exception>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace concurrency {

namespace detail {

// Marks `flag` when the guard ends during unwinding that began after the guard was made; a guard
// made inside a destructor that runs during unwinding and ended normally leaves it alone.
class PoisonOnUnwind {
public:
  explicit PoisonOnUnwind(std::atomic<bool>& flag)
      : flag_(&flag), exceptions_(std::uncaught_exceptions()),
        was_poisoned_(flag.load(std::memory_order_acquire)) {}
  PoisonOnUnwind(PoisonOnUnwind&& other) noexcept
      : flag_(std::exchange(other.flag_, nullptr)), exceptions_(other.exceptions_),
        was_poisoned_(other.was_poisoned_) {}
  PoisonOnUnwind& operator=(PoisonOnUnwind&&) = delete;
  ~PoisonOnUnwind() {
    if (flag_ != nullptr && std::uncaught_exceptions() > exceptions_) {
      flag_->store(true, std::memory_order_release);
    }
  }
  bool was_poisoned() const { return was_poisoned_; }

private:
  std::atomic<bool>* flag_;
  int exceptions_;
  bool was_poisoned_;
};

} // namespace detail

// A mutex that owns a `T`. `lock()` always hands out the value; `poisoned()` on the guard says
// whether an earlier holder failed, and each caller decides what that means for it.
template <class T> class Poisonable {
public:
  template <class... Args>
  explicit Poisonable(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Poisonable(const Poisonable&) = delete;
  Poisonable& operator=(const Poisonable&) = delete;

  class Guard {
  public:
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }
    // True when the lock was already poisoned as this guard took it.
    bool poisoned() const { return marker_.was_poisoned(); }

  private:
    friend class Poisonable;
    Guard(std::mutex& mutex, std::atomic<bool>& flag, T& value)
        : lock_(mutex), marker_(flag), value_(&value) {}
    // Declared after the lock so that the mark is set before the mutex is released.
    std::unique_lock<std::mutex> lock_;
    detail::PoisonOnUnwind marker_;
    T* value_;
  };

  Guard lock() { return Guard(mutex_, poisoned_, value_); }
  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  // Marks the lock as if a holder had failed; for tests of the poisoned paths.
  void poison() { poisoned_.store(true, std::memory_order_release); }

private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

// A read-write lock that owns a `T`. Only writers poison it: a failing reader cannot have left
// the value half-changed.
template <class T> class PoisonableShared {
public:
  template <class... Args>
  explicit PoisonableShared(Args&&... args) : value_(std::forward<Args>(args)...) {}
  PoisonableShared(const PoisonableShared&) = delete;
  PoisonableShared& operator=(const PoisonableShared&) = delete;

  class ReadGuard {
  public:
    const T* operator->() const { return value_; }
    const T& operator*() const { return *value_; }
    bool poisoned() const { return was_poisoned_; }

  private:
    friend class PoisonableShared;
    ReadGuard(std::shared_mutex& mutex, const std::atomic<bool>& flag, const T& value)
        : lock_(mutex), was_poisoned_(flag.load(std::memory_order_acquire)), value_(&value) {}
    std::shared_lock<std::shared_mutex> lock_;
    bool was_poisoned_;
    const T* value_;
  };

  class WriteGuard {
  public:
    T* operator->() const { return value_; }
    T& operator*() const { return *value_; }
    bool poisoned() const { return marker_.was_poisoned(); }

  private:
    friend class PoisonableShared;
    WriteGuard(std::shared_mutex& mutex, std::atomic<bool>& flag, T& value)
        : lock_(mutex), marker_(flag), value_(&value) {}
    std::unique_lock<std::shared_mutex> lock_;
    detail::PoisonOnUnwind marker_;
    T* value_;
  };

  ReadGuard read() const { return ReadGuard(mutex_, poisoned_, value_); }
  WriteGuard write() { return WriteGuard(mutex_, poisoned_, value_); }
  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  void poison() { poisoned_.store(true, std::memory_order_release); }

private:
  mutable std::shared_mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

} // namespace concurrency
