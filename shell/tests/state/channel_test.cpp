/*
 * Checks the channel from concurrency::make_channel, which returns a sender and a receiver. Values
 * arrive in send order across threads, and values sent before the sender goes are still delivered.
 * A receiver blocked in receive wakes with an empty optional when the sender goes, and send
 * returns false once the receiver is gone. An end is dropped by moving it into a local whose block
 * ends at once, so its destructor runs there.
 */
#include "sync/channel.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(Channel, ReceivesInSendingOrderAcrossThreads) {
  auto [sender, receiver] = concurrency::make_channel<int>();
  std::vector<int> received;
  // The structured binding is captured through an init-capture that binds a reference to it.
  std::thread consumer([&, &receiver = receiver] {
    // receive waits for a value and returns an empty optional at the end, which stops the loop.
    while (auto value = receiver.receive()) {
      received.push_back(*value);
    }
  });
  for (int i = 0; i < 10'000; ++i) {
    ASSERT_TRUE(sender.send(i));
  }
  { auto gone = std::move(sender); } // the consumer sees the end once it has taken everything
  consumer.join();

  ASSERT_EQ(received.size(), 10'000u);
  for (int i = 0; i < 10'000; ++i) {
    ASSERT_EQ(received[i], i);
  }
}

TEST(Channel, ValuesSentBeforeTheSenderWentAreStillDelivered) {
  auto [sender, receiver] = concurrency::make_channel<std::string>();
  sender.send("a");
  sender.send("b");
  { auto gone = std::move(sender); }
  EXPECT_EQ(receiver.receive(), "a");
  EXPECT_EQ(receiver.receive(), "b");
  // Once the channel is drained, receive keeps returning nullopt on every further call.
  EXPECT_EQ(receiver.receive(), std::nullopt);
  EXPECT_EQ(receiver.receive(), std::nullopt);
}

TEST(Channel, WaitingReceiverWakesWhenTheSenderGoes) {
  auto [sender, receiver] = concurrency::make_channel<int>();
  // Starts non-empty so the check below proves that receive assigned nullopt.
  std::optional<int> result = 1;
  // The waiter may block in receive before the sender goes or call it afterwards; both orders must
  // give nullopt.
  std::thread waiter([&, &receiver = receiver] { result = receiver.receive(); });
  { auto gone = std::move(sender); }
  waiter.join();
  EXPECT_EQ(result, std::nullopt);
}

TEST(Channel, SendFailsOnceTheReceiverIsGone) {
  auto [sender, receiver] = concurrency::make_channel<int>();
  EXPECT_TRUE(sender.send(1));
  { auto gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(2));
}

} // namespace
