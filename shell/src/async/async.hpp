#pragma once
// The one async runtime: an io_context run by a worker pool, C++20 coroutines on top of it.

#include "async/cancel_sender.hpp"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/experimental/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

namespace async {

template <class T = void> using Task = boost::asio::awaitable<T>;
using Executor = boost::asio::any_io_executor;
using Clock = std::chrono::steady_clock;

class Runtime {
public:
  // At least two workers, so that a task blocking briefly never stalls the rest.
  static std::size_t default_threads();

  explicit Runtime(std::size_t threads = default_threads());
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Executor executor();

  // Starts a detached task on a strand of its own; callable from any thread. An exception that
  // escapes the task is reported on stderr and goes no further.
  void spawn(Task<void> task);

  // For plain threads only: runs the task on the pool and waits for its result (or exception).
  // Calling it from a worker of this runtime can starve the pool.
  template <class T> T block_on(Task<T> task);

private:
  void run_blocking(Task<void> task);

  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  std::vector<std::jthread> workers_;
};

// Timers run on the monotonic clock.
Task<void> sleep_until(Clock::time_point when);
Task<void> sleep_for(Clock::duration how_long);

// now + limit; a sum that the clock cannot hold lies 30 years ahead instead.
Clock::time_point deadline_after(std::chrono::milliseconds limit);

// One-shot cancel signal. The receiver completes when the sender fires or is dropped; either
// end may live on any thread. Firing never resumes the waiting task inline: its resumption is
// posted to the task's own executor.
class CancelReceiver {
public:
  CancelReceiver(CancelReceiver&&) noexcept = default;
  CancelReceiver& operator=(CancelReceiver&&) noexcept = default;

  bool fired() const;
  // Completes once the signal fired (at once when it already has). Supports cancellation, so it
  // can be one branch of `select`.
  Task<void> wait();

private:
  friend struct CancelSignal;
  explicit CancelReceiver(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

struct CancelSignal {
  CancelSender sender;
  CancelReceiver receiver;
  static CancelSignal make();
};

// What a branch of `select` yields: its value, or std::monostate for a void task.
template <class T> using Outcome = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

namespace detail {
bool coin_flip();

template <class T> Task<std::optional<Outcome<T>>> boxed(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await std::move(task);
    co_return std::monostate{};
  } else {
    co_return co_await std::move(task);
  }
}

template <class Result, class A, class B>
Result winner(bool a_won, std::exception_ptr a_error, std::optional<A>& a,
              std::exception_ptr b_error, std::optional<B>& b) {
  if (a_won) {
    if (a_error)
      std::rethrow_exception(a_error);
    return Result(std::in_place_index<0>, std::move(*a));
  }
  if (b_error)
    std::rethrow_exception(b_error);
  return Result(std::in_place_index<1>, std::move(*b));
}
} // namespace detail

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair when
// it inlines the frame's operators here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Runs both tasks concurrently on the caller's executor; the first to finish wins and the other
// is cancelled (and awaited). Which one starts first is drawn at random on every call, so when
// both are ready at once either may win. The winner's exception propagates.
template <class A, class B>
Task<std::variant<Outcome<A>, Outcome<B>>> select(Task<A> a, Task<B> b) {
  namespace asio = boost::asio;
  using Result = std::variant<Outcome<A>, Outcome<B>>;
  auto executor = co_await asio::this_coro::executor;
  auto first = asio::co_spawn(executor, detail::boxed(std::move(a)), asio::experimental::deferred);
  auto second = asio::co_spawn(executor, detail::boxed(std::move(b)), asio::experimental::deferred);
  // The group is named, not a temporary: g++ 12 destroys a temporary whose member is called
  // inside a co_await expression twice.
  if (detail::coin_flip()) {
    auto group = asio::experimental::make_parallel_group(std::move(first), std::move(second));
    auto [order, a_error, a_value, b_error, b_value] =
        co_await group.async_wait(asio::experimental::wait_for_one(), asio::experimental::deferred);
    co_return detail::winner<Result>(order[0] == 0, a_error, a_value, b_error, b_value);
  }
  auto group = asio::experimental::make_parallel_group(std::move(second), std::move(first));
  auto [order, b_error, b_value, a_error, a_value] =
      co_await group.async_wait(asio::experimental::wait_for_one(), asio::experimental::deferred);
  co_return detail::winner<Result>(order[0] == 1, a_error, a_value, b_error, b_value);
}

#pragma GCC diagnostic pop

namespace detail {
template <class T> Task<void> store(Task<T> task, std::optional<T>& out) {
  out.emplace(co_await std::move(task));
}
} // namespace detail

template <class T> T Runtime::block_on(Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    run_blocking(std::move(task));
  } else {
    std::optional<T> result;
    run_blocking(detail::store(std::move(task), result));
    return std::move(*result);
  }
}

} // namespace async
