// The firing end of a one-shot cancel signal, apart from the coroutine headers, for records that
// only hold one.
#pragma once

#include <memory>

namespace async {

namespace detail {
struct CancelState;
}

// Either end may live on any thread; dropping it unfired also completes the receiver.
class CancelSender {
public:
  CancelSender(CancelSender&&) noexcept = default;
  CancelSender& operator=(CancelSender&& other) noexcept;
  ~CancelSender();

  void fire();

private:
  friend struct CancelSignal;
  explicit CancelSender(std::shared_ptr<detail::CancelState> state) : state_(std::move(state)) {}
  std::shared_ptr<detail::CancelState> state_;
};

} // namespace async
