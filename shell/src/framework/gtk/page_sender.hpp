// Brings one window's page-bound messages into its page through the shell's module in the web
// process, without a script evaluation: batches in order, their channel bytes in a few reused
// shared memory slots, each slot busy until the module has copied its bytes out. Every batch
// counts as waiting until the module confirms it, so a web process that takes nothing (hung,
// stopped) shows as such. Main thread.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>

#include <webkit2/webkit2.h>

#include "framework/backend.hpp"

namespace framework::gtk {

class PageSender {
public:
  // `view` must outlive the sender. `on_taken` hears of the bytes (as `queued_bytes` counts
  // them) of the messages that the web process confirmed for the current page.
  PageSender(WebKitWebView* view, std::function<void(std::size_t)> on_taken);
  ~PageSender();
  PageSender(const PageSender&) = delete;
  PageSender& operator=(const PageSender&) = delete;

  // Queues the messages behind the earlier ones and sends what the free slots allow.
  void send(std::span<PageMessage> messages);
  // A new page: what still waits for the old one is dropped, and its confirmations are not
  // counted for the new one.
  void drop_waiting();

private:
  struct State;
  std::shared_ptr<State> state_;
};

} // namespace framework::gtk
