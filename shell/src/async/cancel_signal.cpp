#include "async/async.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace async {

namespace asio = boost::asio;

namespace detail {

struct CancelState {
  std::mutex mutex;
  std::atomic<bool> fired = false;
  // Identifies the current wait, so that a late cancellation of an earlier wait is a no-op.
  std::uint64_t wait_id = 0;
  // Posts the waiting task's resumption; empty when nobody waits.
  std::move_only_function<void()> resume;

  void fire() { take_and_resume(/*fire=*/true, 0); }
  void release(std::uint64_t id) { take_and_resume(/*fire=*/false, id); }

private:
  void take_and_resume(bool fire, std::uint64_t id) {
    std::move_only_function<void()> waiting;
    {
      std::lock_guard lock(mutex);
      if (fire)
        fired = true;
      else if (id != wait_id)
        return;
      waiting = std::move(resume);
    }
    // Outside the lock: resuming only posts, but the waiter's executor may run it at once.
    if (waiting)
      waiting();
  }
};

} // namespace detail

CancelSignal CancelSignal::make() {
  auto state = std::make_shared<detail::CancelState>();
  return CancelSignal{CancelSender(state), CancelReceiver(state)};
}

CancelSender& CancelSender::operator=(CancelSender&& other) noexcept {
  if (this != &other) {
    fire();
    state_ = std::move(other.state_);
  }
  return *this;
}

CancelSender::~CancelSender() {
  fire();
}

void CancelSender::fire() {
  if (state_)
    state_->fire();
}

bool CancelReceiver::fired() const {
  return state_->fired;
}

Task<void> CancelReceiver::wait() {
  auto state = state_;
  if (state->fired)
    co_return;
  // Named rather than a temporary: g++ 12 destroys a temporary inside a co_await expression twice.
  auto initiation = [state](auto handler) {
    auto executor = asio::get_associated_executor(handler);
    auto slot = asio::get_associated_cancellation_slot(handler);
    auto resume = [executor, handler = std::move(handler)]() mutable {
      asio::post(executor, std::move(handler));
    };
    std::unique_lock lock(state->mutex);
    if (state->fired) {
      lock.unlock();
      resume();
      return;
    }
    const auto id = ++state->wait_id;
    state->resume = std::move(resume);
    lock.unlock();
    if (slot.is_connected())
      slot.assign([state, id](asio::cancellation_type) { state->release(id); });
  };
  co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(std::move(initiation),
                                                                        asio::use_awaitable);
}

} // namespace async
