// A page's outbox: one delivery at a time, in the order of the pushes, also when a delivery pushes
// again or another thread pushes while one runs; the limits on what waits for the page.
#include "framework/page_link.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sync/clock.hpp"

namespace {

using framework::PageDelivery;
using framework::PageLimits;
using framework::PageLink;
using framework::PageMessage;
using framework::PageRoom;
using testing::ElementsAre;
using namespace std::chrono_literals;

PageMessage chunk(std::string data) {
  return {PageMessage::Kind::channel, 1, true, std::move(data)};
}

// Records each message as its delivery ends, and how many deliveries ran at once at most.
struct Page {
  std::vector<std::string> delivered;
  std::vector<PageMessage::Kind> kinds;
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
                kinds.push_back(message.kind);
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

  std::shared_ptr<PageLink> link_to(Page& page, PageLimits limits = {}) {
    auto delivery = page.delivery(true);
    delivery.limits = limits;
    return std::make_shared<PageLink>("sidebar-1", std::move(delivery),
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

// A page on the sending thread that takes its messages only when the test says so.
std::shared_ptr<PageLink> slow_page_link(Page& page, PageLimits limits) {
  auto delivery = page.delivery(false);
  delivery.limits = limits;
  return std::make_shared<PageLink>("sidebar-1", std::move(delivery),
                                    [](std::function<void()>) { return false; });
}

TEST(PageLink, AFullPageHoldsBackItsProducersUntilItHasTakenHalfAndStillTakesAnswers) {
  Page page;
  const auto a_chunk = framework::queued_bytes(chunk(std::string(100, 'x')));
  const auto link = slow_page_link(page, {.waiting_bytes = 4 * a_chunk});
  int room_calls = 0;
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(link->room(), PageRoom::room) << i;
    ASSERT_TRUE(link->push(chunk(std::string(100, 'x'))));
  }
  EXPECT_EQ(link->room(), PageRoom::full);
  const PageMessage answer{PageMessage::Kind::answer, 7, true, "null"};
  EXPECT_TRUE(link->push(answer)) << "an answer is never refused";
  link->when_room([&] { ++room_calls; });

  link->taken(a_chunk);
  link->taken(a_chunk);
  EXPECT_EQ(room_calls, 0) << "more than half the limit still waits";
  EXPECT_EQ(link->room(), PageRoom::room);
  link->taken(framework::queued_bytes(answer));
  EXPECT_EQ(room_calls, 1);
  link->when_room([&] { ++room_calls; });
  EXPECT_EQ(room_calls, 2) << "called at once when not full";
  EXPECT_EQ(page.delivered.size(), 5u);
}

TEST(PageLink, APageThatTakesNothingForTooLongWhileMessagesWaitIsGone) {
  const struct {
    const char* name;
    bool something_waits;
    std::chrono::seconds each_step; // the page takes something after each step
    int steps;
    bool gone;
  } cases[] = {
      {"nothing waits", false, 3600s, 3, false},
      {"takes a little now and then", true, 50s, 5, false},
      {"takes nothing", true, 60s, 1, true},
  };
  for (const auto& c : cases) {
    concurrency::ManualClock clock;
    Page page;
    const auto link =
        slow_page_link(page, {.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock});
    bool called = false;
    if (c.something_waits) {
      ASSERT_TRUE(link->push(chunk("waits")));
      ASSERT_TRUE(link->push(chunk("also waits")));
    }
    for (int step = 0; step < c.steps; ++step) {
      clock.advance(c.each_step);
      if (step + 1 < c.steps)
        link->taken(1);
    }
    link->when_room([&] { called = true; });

    EXPECT_EQ(link->room(), c.gone ? PageRoom::gone : PageRoom::room) << c.name;
    EXPECT_EQ(link->push(chunk("later")), !c.gone) << c.name;
    EXPECT_EQ(link->open(), !c.gone) << c.name;
    EXPECT_TRUE(called) << c.name;
  }
}

TEST(PageLink, AProducerWaitingForRoomHearsWhenThePageGoesAway) {
  concurrency::ManualClock clock;
  for (const bool stuck : {false, true}) {
    Page page;
    const auto link =
        slow_page_link(page, {.waiting_bytes = 1, .stuck_after = 60s, .clock = &clock});
    ASSERT_TRUE(link->push(chunk("fills it")));
    bool called = false;
    link->when_room([&] { called = true; });
    EXPECT_FALSE(called);
    if (stuck) {
      clock.advance(60s);
      EXPECT_EQ(link->room(), PageRoom::gone);
    } else {
      link->close();
    }
    EXPECT_TRUE(called) << stuck;
  }
}

// Messages that wait for a stalled main thread were never handed to the page: the page is not
// late for them, however long the stall. Once handed over, the time counts.
TEST(PageLink, AStalledMainThreadDoesNotMakeThePageLate) {
  concurrency::ManualClock clock;
  Page page;
  MainLoop loop;
  const auto link =
      loop.link_to(page, {.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock});
  ASSERT_TRUE(link->push(chunk("before the stall")));
  clock.advance(61s);

  EXPECT_TRUE(link->push(chunk("during the stall")));
  EXPECT_EQ(link->room(), PageRoom::room);
  EXPECT_FALSE(link->stuck());
  loop.run_turn();
  EXPECT_THAT(page.delivered, ElementsAre("before the stall", "during the stall"));

  clock.advance(59s);
  EXPECT_EQ(link->room(), PageRoom::room);
  clock.advance(1s);
  EXPECT_TRUE(link->stuck()) << "handed over and untaken for the whole time";
  EXPECT_EQ(link->room(), PageRoom::gone);
}

// A page sent nothing shows whether it is well only when asked: one that has confirmed nothing
// for a while and has nothing out is sent a ping, which counts like any other message. The quiet
// before the ping counts too: a page that stopped right after its last confirmation is gone a
// minute after it, as one that was sent something at that moment would be.
TEST(PageLink, AQuietPageIsAskedToConfirmAndIsGoneWhenItDoesNot) {
  for (const bool confirms : {true, false}) {
    concurrency::ManualClock clock;
    Page page;
    const auto link = slow_page_link(
        page,
        {.waiting_bytes = 1 << 20, .stuck_after = 60s, .confirm_after = 10s, .clock = &clock});
    clock.advance(9s);
    link->look();
    EXPECT_TRUE(page.kinds.empty()) << confirms;
    clock.advance(1s);
    link->look();
    link->look();
    ASSERT_THAT(page.kinds, ElementsAre(PageMessage::Kind::ping)) << "asked once";
    if (confirms)
      link->taken(framework::queued_bytes(PageMessage{PageMessage::Kind::ping, 0, true, {}}));

    clock.advance(49s);
    link->look();
    EXPECT_TRUE(link->open()) << confirms;
    clock.advance(1s);
    link->look();
    EXPECT_EQ(link->open(), confirms) << "a minute after the page last confirmed";
    EXPECT_EQ(page.kinds.size(), confirms ? 2u : 1u) << "a page that confirmed is asked again";
  }
}

// The main thread that asks a quiet page stalls: the stall is not the page's. A ping that goes
// out after it leaves the page most of the time it has for what it is sent.
TEST(PageLink, AQuietPageAskedAfterAStalledMainThreadHasItsTimeToConfirm) {
  concurrency::ManualClock clock;
  Page page;
  MainLoop loop;
  const auto link = loop.link_to(
      page, {.waiting_bytes = 1 << 20, .stuck_after = 60s, .confirm_after = 10s, .clock = &clock});
  clock.advance(9s);
  link->look();
  clock.advance(65s);
  link->look();
  loop.run_turn();
  ASSERT_THAT(page.kinds, ElementsAre(PageMessage::Kind::ping));

  clock.advance(45s);
  link->look();
  EXPECT_FALSE(link->stuck());
  EXPECT_TRUE(link->open());
  clock.advance(15s);
  link->look();
  EXPECT_FALSE(link->open()) << "left unconfirmed for the time";
}

// A backend that hears of a stuck page decides itself (it may find the page alive after all);
// it is told once, and again only after the page took something and fell behind anew.
TEST(PageLink, AStuckPageIsToldToItsBackendOncePerSpell) {
  concurrency::ManualClock clock;
  Page page;
  auto delivery = page.delivery(false);
  delivery.limits = {.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock};
  int told = 0;
  delivery.on_stuck = [&] { ++told; };
  const auto link = std::make_shared<PageLink>("sidebar-1", std::move(delivery),
                                               [](std::function<void()>) { return false; });
  ASSERT_TRUE(link->push(chunk("one")));
  ASSERT_TRUE(link->push(chunk("two")));
  clock.advance(60s);
  EXPECT_EQ(link->room(), PageRoom::room);
  EXPECT_TRUE(link->push(chunk("three")));
  link->when_room([] {});
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(link->open());

  link->taken(framework::queued_bytes(chunk("one")));
  clock.advance(59s);
  EXPECT_EQ(link->room(), PageRoom::room);
  EXPECT_EQ(told, 1);
  clock.advance(1s);
  EXPECT_EQ(link->room(), PageRoom::room);
  EXPECT_EQ(told, 2);
}

// A backend may report a delivery of which the page took nothing (a busy page holds it): that
// does not count as the page taking something.
TEST(PageLink, AReportOfNothingTakenDoesNotRestartTheTime) {
  concurrency::ManualClock clock;
  Page page;
  MainLoop loop;
  const auto link =
      loop.link_to(page, {.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock});
  ASSERT_TRUE(link->push(chunk("untaken")));
  loop.run_turn();
  clock.advance(30s);
  link->taken(0);
  clock.advance(30s);
  EXPECT_TRUE(link->stuck());
}

// Events are refused beyond the limit, as a send to a page that is gone; answers (bounded by the
// page's own calls) and channel bytes (whose producers ask for room) are still queued.
TEST(PageLink, EventsBeyondTheLimitAreRefused) {
  Page page;
  const PageMessage event{PageMessage::Kind::event, 3, true, std::string(1000, 'e')};
  const auto one_event = framework::queued_bytes(event);
  const auto link = slow_page_link(page, {.waiting_bytes = 3 * one_event + one_event / 2});
  int accepted = 0;
  while (accepted < 10 && link->push(event)) {
    ++accepted;
  }
  EXPECT_EQ(accepted, 3);
  EXPECT_TRUE(link->push({PageMessage::Kind::answer, 7, true, "null"}));
  EXPECT_TRUE(link->push(chunk(std::string(1000, 'c'))));
  EXPECT_TRUE(link->open());

  link->taken(3 * one_event);
  EXPECT_TRUE(link->push(event)) << "with room again an event is taken";
}

// A producer that waits for room gets it before new events: while it waits, what the page takes
// is not filled again by events, and once it is called (at half the limit) the room above half is
// its own for a moment; after that, events come in again wherever there is room.
TEST(PageLink, AProducerWaitingForRoomGetsItBeforeNewEvents) {
  concurrency::ManualClock clock;
  Page page;
  const PageMessage event{PageMessage::Kind::event, 3, true, std::string(1000, 'e')};
  const auto piece = chunk(std::string(1000, 'c'));
  const auto one = framework::queued_bytes(event);
  ASSERT_EQ(framework::queued_bytes(piece), one);
  const auto link =
      slow_page_link(page, {.waiting_bytes = 8 * one, .stuck_after = 60s, .clock = &clock});
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(link->push(piece));
  bool called = false;
  link->when_room([&] { called = true; });

  // The page takes a piece now and then, and events come all the time.
  int events_in = 0;
  for (int take = 0; take < 4; ++take) {
    EXPECT_FALSE(called) << take;
    link->taken(one);
    for (int tries = 0; tries < 8 && link->push(event); ++tries)
      ++events_in;
  }

  EXPECT_TRUE(called) << "the page took half of what waited";
  EXPECT_EQ(events_in, 0);
  EXPECT_EQ(link->room(), PageRoom::room);
  ASSERT_TRUE(link->push(piece));
  EXPECT_FALSE(link->push(event)) << "the room above half is the producer's";
  link->taken(2 * one);
  EXPECT_TRUE(link->push(event)) << "below half an event comes in";
  EXPECT_FALSE(link->push(event));
  clock.advance(1s);
  EXPECT_TRUE(link->push(event)) << "after the producer's turn";
}

// The note about a stuck page goes to standard error, which may take nothing for a long while (a
// terminal whose output is suspended): its writer holds the page's lock meanwhile for no one, so
// that the threads that emit to the page go on.
TEST(PageLink, ANoteAboutAStuckPageThatCannotGoOutHoldsUpNoOtherCaller) {
  int full[2];
  ASSERT_EQ(::pipe2(full, O_CLOEXEC | O_NONBLOCK), 0);
  while (::write(full[1], "x", 1) == 1) {
  }
  ASSERT_EQ(::fcntl(full[1], F_SETFL, 0), 0);
  const int saved_error = ::dup(STDERR_FILENO);
  ASSERT_GE(saved_error, 0);
  ASSERT_EQ(::dup2(full[1], STDERR_FILENO), STDERR_FILENO);

  concurrency::ManualClock clock;
  Page page;
  const auto link =
      slow_page_link(page, {.waiting_bytes = 1 << 20, .stuck_after = 60s, .clock = &clock});
  ASSERT_TRUE(link->push(chunk("never taken")));
  clock.advance(60s);
  std::atomic<pid_t> judge{0};
  std::thread judging([&] {
    judge = static_cast<pid_t>(::syscall(SYS_gettid));
    link->room();
  });
  // Until the judging thread waits in its write of the note.
  const auto writing = [&] {
    std::ifstream call("/proc/self/task/" + std::to_string(judge.load()) + "/syscall");
    long number = -1;
    return judge != 0 && (call >> number) && number == SYS_write;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!writing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(writing()) << "the note was not written";
  auto emitting = std::async(std::launch::async, [&] { return link->emit("toolbar:host", "{}"); });
  const bool went_on = emitting.wait_for(5s) == std::future_status::ready;

  char buffer[4096];
  while (::read(full[0], buffer, sizeof buffer) == sizeof buffer) {
  }
  judging.join();
  emitting.wait();
  ::dup2(saved_error, STDERR_FILENO);
  ::close(saved_error);
  ::close(full[0]);
  ::close(full[1]);
  EXPECT_TRUE(went_on) << "an emit waited for the note";
}

} // namespace
