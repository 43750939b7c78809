/*
 * Starts the creation and follow threads around one channel: the follow loop sends, the window
 * loop receives, and neither thread is joined.
 */
#include "shell/window_threads.hpp"

#include <functional>
#include <thread>

#include "shell/follow_pass.hpp"
#include "shell/sidebar_window.hpp"

namespace shell {

void sidebar_window_loop(const framework::App& app, CreationReceiver requests) {
  while (const auto request = requests.receive()) {
    create_sidebar_window(app, *request);
  }
}

void start_window_threads(const framework::App& app, async::Runtime& runtime) {
  auto [sender, receiver] = concurrency::make_channel<SidebarCreateRequest>();
  std::thread(sidebar_window_loop, app, std::move(receiver)).detach();
  // The runtime goes by reference, so it must outlive the follow thread.
  std::thread(follow_loop, app, std::ref(runtime), std::move(sender)).detach();
}

} // namespace shell
