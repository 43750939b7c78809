#include "async/async.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <random>

namespace async {

namespace asio = boost::asio;

namespace {

// Rethrown here, the exception would leave a worker thread and end the whole process.
void report_escaped(std::exception_ptr error) noexcept {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& escaped) {
    std::fprintf(stderr, "a background task failed: %s\n", escaped.what());
  } catch (...) {
    std::fprintf(stderr, "a background task failed\n");
  }
}

} // namespace

// The background work mostly waits on sockets and timers. Threads beyond a few only contend for
// the one scheduler queue: with 8 threads on 8 cores the HTTP client served about a quarter fewer
// requests than with 4.
std::size_t Runtime::default_threads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 2, 4);
}

Runtime::Runtime(std::size_t threads)
    : context_(static_cast<int>(threads)), work_(asio::make_work_guard(context_)) {
  workers_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i)
    workers_.emplace_back([this] { context_.run(); });
}

Runtime::~Runtime() {
  work_.reset();
  context_.stop();
  for (auto& worker : workers_)
    worker.join();
}

Executor Runtime::executor() {
  return context_.get_executor();
}

void Runtime::spawn(Task<void> task) {
  asio::co_spawn(asio::make_strand(context_), std::move(task), [](std::exception_ptr error) {
    if (error)
      report_escaped(error);
  });
}

void Runtime::run_blocking(Task<void> task) {
  asio::co_spawn(asio::make_strand(context_), std::move(task), asio::use_future).get();
}

Task<void> sleep_until(Clock::time_point when) {
  asio::steady_timer timer(co_await asio::this_coro::executor, when);
  co_await timer.async_wait(asio::use_awaitable);
}

Task<void> sleep_for(Clock::duration how_long) {
  co_await sleep_until(Clock::now() + how_long);
}

Clock::time_point deadline_after(std::chrono::milliseconds limit) {
  using namespace std::chrono;
  const auto now = Clock::now();
  const auto room = duration_cast<milliseconds>(Clock::time_point::max() - now);
  if (limit < milliseconds::zero())
    return now;
  if (limit >= room)
    return now + duration_cast<Clock::duration>(years(30));
  return now + duration_cast<Clock::duration>(limit);
}

namespace detail {
bool coin_flip() {
  thread_local std::mt19937 engine(std::random_device{}());
  return std::bernoulli_distribution(0.5)(engine);
}
} // namespace detail

} // namespace async
