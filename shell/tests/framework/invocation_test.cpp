/*
 * Tests the invocation path through an in-memory backend. A Commands fixture supplies a builder
 * whose handler answers "echo" at once, parks "keep" invocations for the test to answer later, and
 * answers "stream" from a worker thread after sending three chunks on a channel. Each test builds
 * a MemoryApp from that builder, opens a window by label, invokes through the backend and reads
 * answers from the returned futures and from the page's message log. Reloading, closing and a page
 * that stays busy past its limit are driven through the backend.
 */
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/backend.hpp"
#include "memory_app.hpp"
#include "sync/clock.hpp"

namespace {

using framework::Invocation;
using framework::Json;
using framework::PageMessage;
using framework_test::MemoryApp;
using testing::HasSubstr;
using testing::StartsWith;

using Kind = PageMessage::Kind;
using namespace std::chrono_literals;

// Takes "echo" (answers with what it saw) and hands "keep" to the test; nothing else.
struct Commands {
  // Invocations taken by "keep" are moved here unanswered, so a test can resolve them later or see
  // that their answers no longer arrive.
  std::vector<Invocation> kept;
  std::vector<std::thread> workers;

  // Joins every "stream" worker, since destroying a joinable std::thread calls std::terminate.
  ~Commands() {
    for (auto& worker : workers) {
      worker.join();
    }
  }

  framework::Builder builder() {
    framework::Builder builder;
    // Returning true means the handler took the invocation; returning false makes the shell reject
    // it as "Command <name> not found", as the test of unknown names checks.
    builder.invoke_handler([this](const framework::App&, Invocation& invocation) {
      if (invocation.command == "echo") {
        invocation.answer.resolve({{"label", invocation.window_label}, {"args", invocation.args}});
        return true;
      }
      if (invocation.command == "keep") {
        // Moving the invocation out leaves its answer pending until the test resolves it through
        // kept.
        kept.push_back(std::move(invocation));
        return true;
      }
      if (invocation.command == "stream") {
        // As a task command: sends on its channel from another thread, then answers there.
        workers.emplace_back([invocation = std::move(invocation)]() mutable {
          const auto channel = invocation.channel(invocation.args["onChunk"].get<std::string>());
          // "\xff" is not valid UTF-8 and must still reach the page as the same single byte.
          for (const char* chunk : {"a", "bc", "\xff"}) {
            channel->send(chunk);
          }
          invocation.answer.resolve("done");
        });
        return true;
      }
      return false;
    });
    return builder;
  }
};

TEST(Invocation, ReachesTheHandlerWithLabelAndArguments) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-7");

  auto answer = fixture.backend.invoke("sidebar-7", "echo", {{"x", 1}}).get();

  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(answer.json, R"({"args":{"x":1},"label":"sidebar-7"})");
}

TEST(Invocation, NamesTheHandlerDoesNotTakeAreNotFound) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-1");

  // Names are matched exactly: a different case, a trailing space and the empty name are all
  // unknown.
  for (const std::string name : {"Echo", "echo ", "unknown", ""}) {
    const auto answer = fixture.backend.invoke("sidebar-1", name).get();
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(Json::parse(answer.json), "Command " + name + " not found");
  }
}

TEST(Invocation, ChannelArgumentMustNameAChannel) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-1");
  fixture.backend.invoke("sidebar-1", "keep");
  const auto& invocation = commands.kept.at(0);

  // The largest 64-bit value is still a valid channel id.
  EXPECT_EQ(invocation.channel("__CHANNEL__:7").value().id(), 7u);
  EXPECT_EQ(invocation.channel("__CHANNEL__:18446744073709551615").value().id(),
            18446744073709551615u);
  // Each is rejected: no prefix, no number, a non-digit, a sign, a trailing space, a lowercase
  // prefix, and 2^64, which overflows 64 bits.
  for (const std::string text :
       {"abc", "__CHANNEL__:", "__CHANNEL__:x", "__CHANNEL__:-1", "__CHANNEL__:1 ", "__channel__:1",
        "__CHANNEL__:18446744073709551616"}) {
    const auto channel = invocation.channel(text);
    ASSERT_FALSE(channel) << text;
    // The message quotes the bad text as a JSON string and names the expected form.
    EXPECT_THAT(channel.error().message, StartsWith("invalid channel value " + Json(text).dump()));
    EXPECT_THAT(channel.error().message, HasSubstr("__CHANNEL__:<number>"));
  }
}

TEST(Invocation, ChannelMessagesReachThePageBeforeTheAnswer) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-1");

  // These two invocations get answer ids 1 and 2 in this order, which the loop below relies on.
  auto first = fixture.backend.invoke("sidebar-1", "stream", {{"onChunk", "__CHANNEL__:5"}});
  auto second = fixture.backend.invoke("sidebar-1", "stream", {{"onChunk", "__CHANNEL__:9"}});
  EXPECT_EQ(first.get().json, R"("done")");
  EXPECT_EQ(second.get().json, R"("done")");

  // Per channel: its three chunks in order, then its command's answer; the two may interleave.
  for (const std::uint64_t channel : {5u, 9u}) {
    std::vector<std::string> seen;
    bool answered = false;
    for (const auto& message : fixture.backend.page_log("sidebar-1")) {
      if (message.kind == Kind::channel && message.id == channel) {
        EXPECT_FALSE(answered) << "a chunk after the answer";
        seen.push_back(message.data);
      }
      if (message.kind == Kind::answer && message.id == (channel == 5 ? 1u : 2u)) {
        answered = true;
      }
    }
    EXPECT_TRUE(answered);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "bc", "\xff"}));
  }
}

TEST(Invocation, ANewPageEndsTheOldPagesAnswersAndChannels) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-1");
  auto pending = fixture.backend.invoke("sidebar-1", "keep", {{"ch", "__CHANNEL__:3"}});
  auto& invocation = commands.kept.at(0);
  const auto channel = invocation.channel("__CHANNEL__:3").value();
  // The channel delivers while its page is still the one that made the invocation.
  ASSERT_TRUE(channel.send("before"));

  fixture.backend.reload_page("sidebar-1");

  // After the reload the old channel refuses to send, and the late answer goes nowhere, so its
  // future breaks.
  EXPECT_FALSE(channel.send("after"));
  invocation.answer.resolve("late");
  EXPECT_THROW(pending.get(), std::future_error);
  // Nothing from the old page's channel or answer reaches the new page's log.
  EXPECT_TRUE(fixture.backend.page_log("sidebar-1").empty());
  // The new page works as usual.
  EXPECT_TRUE(fixture.backend.invoke("sidebar-1", "echo").get().ok);
}

TEST(Invocation, AClosedPageDropsItsMessages) {
  Commands commands;
  MemoryApp fixture(commands.builder());
  fixture.window("sidebar-1");
  fixture.backend.invoke("sidebar-1", "keep");
  const auto channel = commands.kept.at(0).channel("__CHANNEL__:1").value();

  fixture.backend.close_page("sidebar-1");

  // Both the channel and new invocations fail once the page is closed.
  EXPECT_FALSE(channel.send("x"));
  EXPECT_FALSE(fixture.backend.invoke("sidebar-1", "echo").get().ok);
}

// Answers count against the page's limit: a busy page is handed no more than the limit, the
// answers beyond it wait in the shell and arrive in order once the page takes again; with a page
// that stays busy too long they are dropped, and its next page gets none of them.
TEST(Invocation, AnswersBeyondABusyPagesLimitWaitInTheShell) {
  constexpr std::size_t answer_size = 100'000;
  // The limit holds exactly three answers of 100,000 bytes, that is 300,000 bytes.
  constexpr std::size_t limit = 3 * answer_size;
  for (const bool page_takes_again : {true, false}) {
    SCOPED_TRACE(page_takes_again ? "takes again" : "stays busy");
    concurrency::ManualClock clock;
    Commands commands;
    MemoryApp fixture(commands.builder());
    // The manual clock lets the test decide when 60 s have passed instead of waiting.
    fixture.backend.set_page_limits({.waiting_bytes = limit, .stuck_after = 60s, .clock = &clock});
    fixture.window("sidebar-1");
    std::vector<std::future<framework::memory::PageAnswer>> answers;
    for (int i = 0; i < 8; ++i) {
      answers.push_back(fixture.backend.invoke("sidebar-1", "keep"));
    }
    const auto text = [](std::size_t i) {
      return std::string(answer_size, static_cast<char>('a' + i));
    };
    // Marking the page busy before resolving makes the eight answers queue rather than be handed
    // over.
    fixture.backend.set_page_busy("sidebar-1", true);
    for (std::size_t i = 0; i < commands.kept.size(); ++i) {
      commands.kept[i].answer.resolve(text(i));
    }
    EXPECT_LE(fixture.backend.most_waiting_bytes("sidebar-1"), limit);
    // The peak of bytes waiting at the page stays within 300,000 yet reaches at least 200,000, so
    // the limit, not an empty queue, held the rest back.
    EXPECT_GE(fixture.backend.most_waiting_bytes("sidebar-1"), 2 * answer_size);

    if (page_takes_again) {
      fixture.backend.set_page_busy("sidebar-1", false);
      for (std::size_t i = 0; i < answers.size(); ++i) {
        // A zero wait shows every answer was delivered as soon as the page took again.
        ASSERT_EQ(answers[i].wait_for(0s), std::future_status::ready) << i;
        EXPECT_EQ(answers[i].get().json, Json(text(i)).dump()) << i;
      }
      std::vector<std::uint64_t> order;
      for (const auto& message : fixture.backend.page_log("sidebar-1")) {
        order.push_back(message.id);
      }
      EXPECT_EQ(order, (std::vector<std::uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    } else {
      // Advancing exactly stuck_after makes the busy page count as stuck.
      clock.advance(60s);
      // The next call finds the page gone: a new page comes.
      EXPECT_THROW(fixture.backend.invoke("sidebar-1", "echo").get(), std::future_error);
      EXPECT_THROW(answers.back().get(), std::future_error);
      EXPECT_TRUE(fixture.backend.invoke("sidebar-1", "echo").get().ok);
      // The single entry is the new page's "echo" answer; none of the eight queued answers
      // followed it.
      EXPECT_EQ(fixture.backend.page_log("sidebar-1").size(), 1u) << "only the new page's answer";
    }
  }
}

} // namespace
