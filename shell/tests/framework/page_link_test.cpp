// A page's outbox: one delivery at a time, in the order of the pushes, also when a delivery pushes
// again or another thread pushes while one runs.
#include "framework/page_link.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using framework::PageDelivery;
using framework::PageLink;
using framework::PageMessage;
using testing::ElementsAre;

PageMessage chunk(std::string data) {
  return {PageMessage::Kind::channel, 1, true, std::move(data)};
}

// Records each message as its delivery ends, and how many deliveries ran at once at most.
struct Page {
  std::vector<std::string> delivered;
  std::vector<std::size_t> batch_sizes;
  int running = 0;
  int most_running = 0;
  std::function<void(const PageMessage&)> on_message = [](const PageMessage&) {};

  PageDelivery delivery(bool on_main_thread) {
    return {[this](std::span<PageMessage> batch) {
              most_running = std::max(most_running, ++running);
              batch_sizes.push_back(batch.size());
              for (auto& message : batch) {
                on_message(message);
                delivered.push_back(std::move(message.data));
              }
              --running;
            },
            on_main_thread};
  }
};

// Stands in for the main thread's loop: keeps what is posted until the test runs a turn.
struct MainLoop {
  std::vector<std::function<void()>> posted;

  std::shared_ptr<PageLink> link_to(Page& page) {
    return std::make_shared<PageLink>("sidebar-1", page.delivery(true),
                                      [this](std::function<void()> work) {
                                        posted.push_back(std::move(work));
                                        return true;
                                      });
  }

  void run_turn() {
    auto turn = std::exchange(posted, {});
    for (auto& work : turn)
      work();
  }
};

TEST(PageLink, OnTheSendingThreadAPushDuringADeliveryFollowsIt) {
  for (const bool from_another_thread : {false, true}) {
    Page page;
    const auto link = std::make_shared<PageLink>("sidebar-1", page.delivery(false),
                                                 [](std::function<void()>) { return false; });
    page.on_message = [&](const PageMessage& message) {
      if (message.data != "first")
        return;
      if (from_another_thread) {
        std::thread([&] { EXPECT_TRUE(link->push(chunk("second"))); }).join();
      } else {
        EXPECT_TRUE(link->push(chunk("second")));
      }
    };

    ASSERT_TRUE(link->push(chunk("first")));

    EXPECT_THAT(page.delivered, ElementsAre("first", "second")) << from_another_thread;
    EXPECT_EQ(page.most_running, 1) << from_another_thread;
  }
}

TEST(PageLink, OnTheMainThreadEachTurnHandsOverOneBatch) {
  Page page;
  MainLoop loop;
  const auto link = loop.link_to(page);

  for (const char* data : {"a", "b", "c"})
    ASSERT_TRUE(link->push(chunk(data)));
  EXPECT_EQ(loop.posted.size(), 1u);
  EXPECT_TRUE(page.delivered.empty());

  loop.run_turn();
  ASSERT_TRUE(link->push(chunk("d")));
  EXPECT_EQ(loop.posted.size(), 1u) << "a flush that is already scheduled takes it";
  loop.run_turn();
  loop.run_turn();

  EXPECT_THAT(page.delivered, ElementsAre("a", "b", "c", "d"));
  EXPECT_THAT(page.batch_sizes, ElementsAre(3u, 1u));
  EXPECT_TRUE(loop.posted.empty());
}

TEST(PageLink, ClosingDropsWhatWaitsForTheMainThreadAndRefusesMore) {
  Page page;
  MainLoop loop;
  const auto link = loop.link_to(page);
  ASSERT_TRUE(link->push(chunk("queued")));
  link->close();

  EXPECT_FALSE(link->push(chunk("late")));
  loop.run_turn();

  EXPECT_TRUE(page.delivered.empty());
  EXPECT_FALSE(link->open());
}

} // namespace
