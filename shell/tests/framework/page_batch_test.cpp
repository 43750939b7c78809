// The batches that carry page-bound messages into a WebKitGTK page: batches keep their order,
// every channel message stays one message (an empty one too), and long streams are split across
// batches.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/gtk/page_batch.hpp"

namespace {

using framework::Json;
using framework::PageMessage;
using Kind = PageMessage::Kind;

constexpr std::size_t budget = 1 << 20;

// The messages of each batch as the page reads them, a channel's with the bytes of its run.
std::vector<Json> read_batches(std::vector<PageMessage> queue) {
  std::vector<Json> read;
  std::span<const PageMessage> rest(queue);
  while (!rest.empty()) {
    const auto extent = framework::gtk::next_batch(rest, budget);
    EXPECT_GT(extent.messages, 0u);
    std::string bytes(extent.channel_bytes, '\0');
    const auto batch = framework::gtk::write_batch(rest.first(extent.messages), bytes);
    auto items = Json::parse(batch.messages_json);
    std::size_t run = 0;
    std::size_t offset = 0;
    for (auto& item : items) {
      if (item["kind"] == "channel") {
        const auto size = batch.run_sizes.at(run++);
        item["bytes"] = bytes.substr(offset, size);
        offset += size;
      }
    }
    EXPECT_EQ(run, batch.run_sizes.size());
    EXPECT_EQ(offset, extent.channel_bytes);
    read.push_back(std::move(items));
    rest = rest.subspan(extent.messages);
  }
  return read;
}

TEST(DeliveryBatches, KeepTheOrderAndEveryChannelMessageApart) {
  const auto batches = read_batches({
      {Kind::answer, 4, true, R"({"a":1})"},
      {Kind::channel, 7, true, "ab"},
      {Kind::channel, 7, true, ""},
      {Kind::channel, 7, true, std::string("c\0d", 3)},
      {Kind::channel, 8, true, "x"},
      {Kind::event, 2, true, R"({"event":"e"})"},
      {Kind::channel, 7, true, "e"},
      {Kind::answer, 5, false, R"("no")"},
  });
  ASSERT_EQ(batches.size(), 1u);
  EXPECT_EQ(batches[0], Json::parse(R"([
    {"kind":"answer","id":4,"ok":true,"json":"{\"a\":1}"},
    {"kind":"channel","id":7,"bytes":"ab"},
    {"kind":"channel","id":7,"bytes":""},
    {"kind":"channel","id":7,"bytes":"c\u0000d"},
    {"kind":"channel","id":8,"bytes":"x"},
    {"kind":"event","id":2,"json":"{\"event\":\"e\"}"},
    {"kind":"channel","id":7,"bytes":"e"},
    {"kind":"answer","id":5,"ok":false,"json":"\"no\""}
  ])"));
}

TEST(DeliveryBatches, SplitALongStreamAcrossBatchesWithEveryByteInOrder) {
  std::vector<PageMessage> queue;
  std::string sent;
  for (int i = 0; i < 40; ++i) {
    const std::string piece(100 * 1024, static_cast<char>('a' + i % 26));
    sent += piece;
    queue.push_back({Kind::channel, 3, true, piece});
  }
  // A single message larger than a batch's budget travels whole.
  const std::string large(budget + 1, 'z');
  sent += large;
  queue.push_back({Kind::channel, 3, true, large});
  queue.push_back({Kind::answer, 9, true, "null"});
  const auto batches = read_batches(queue);
  ASSERT_GT(batches.size(), 4u) << "5 MB of channel bytes in few batches";
  std::string received;
  for (const auto& items : batches) {
    std::size_t bytes = 0;
    for (const auto& item : items) {
      if (item["kind"] == "channel") {
        received += item["bytes"].get<std::string>();
        bytes += item["bytes"].get<std::string>().size();
      }
    }
    EXPECT_TRUE(bytes <= budget || items.size() == 1u) << bytes;
  }
  EXPECT_EQ(received, sent);
  EXPECT_EQ(batches.back().back()["kind"], "answer");
}

} // namespace
