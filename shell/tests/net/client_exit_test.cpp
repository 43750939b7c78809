// The process ends while work it never waits for still holds a client: the runtime is never
// destroyed, so a task's last copy of the client may go away during the exit handlers.
#include "async/async.hpp"
#include "net/net.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>

namespace {

struct Straggler {
  std::promise<void> release;
  std::promise<void> dropped;
};

// Reached from the exit handlers, which take no arguments.
Straggler* straggler = nullptr;

[[noreturn]] void exit_while_a_thread_drops_the_last_client() {
  straggler = new Straggler;
  // Registered first, so it runs last: the process waits until the client is gone.
  std::atexit([] { straggler->dropped.get_future().wait(); });
  auto* runtime = new async::Runtime(1);
  auto client = net::Client::create(runtime->executor());
  if (!client) {
    std::_Exit(2);
  }
  // Registered after the client, so it runs before any exit handler that making it added.
  std::atexit([] { straggler->release.set_value(); });
  std::thread([client = std::move(*client), released = straggler->release.get_future()]() mutable {
    released.wait();
    { const auto last = std::move(client); }
    straggler->dropped.set_value();
  }).detach();
  std::exit(0);
}

TEST(ClientAtExit, ALastCopyDroppedWhileTheProcessEndsLeavesAQuietExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_while_a_thread_drops_the_last_client(), testing::ExitedWithCode(0), "");
}

} // namespace
