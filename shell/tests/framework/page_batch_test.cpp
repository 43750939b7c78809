// The batches that carry page-bound messages into a WebKitGTK page: batches keep their order,
// every channel message stays one message (an empty one too), and long streams are split across
// batches.
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/gtk/delivery_message.hpp"
#include "framework/gtk/page_batch.hpp"
#include "framework/gtk/web_process/delivery_reader.hpp"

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

// Events and answers count against a batch too: a page that takes nothing may have a whole
// limit's worth of them waiting, and one batch of it all would be copied several times over on
// its way out.
TEST(DeliveryBatches, SplitManyLargeEventsAndAnswersAcrossBatches) {
  std::vector<PageMessage> queue;
  for (int i = 0; i < 40; ++i) {
    const auto kind = i % 2 == 0 ? Kind::event : Kind::answer;
    queue.push_back({kind, static_cast<std::uint64_t>(i), true,
                     Json(std::string(100 * 1024, static_cast<char>('a' + i % 26))).dump()});
  }
  const auto batches = read_batches(queue);
  ASSERT_GT(batches.size(), 3u) << "4 MB of events and answers in few batches";
  std::uint64_t next_id = 0;
  for (const auto& items : batches) {
    std::size_t bytes = 0;
    for (const auto& item : items) {
      EXPECT_EQ(item["id"], next_id++);
      bytes += item["json"].get<std::string>().size();
    }
    EXPECT_TRUE(bytes <= budget || items.size() == 1u) << bytes;
  }
  EXPECT_EQ(next_id, 40u);
}

// What an answer or an event sends the page is what its link counts for it, so that a page that
// takes nothing holds no more than its limit in the batches on their way: text full of quotes or
// backslashes, which a batch quotes once more, as well.
TEST(DeliveryBatches, CarryNoMoreTextThanTheLinkCounts) {
  const auto batch_bytes = [](const PageMessage& message) {
    return framework::gtk::write_batch({&message, 1}, {}).messages_json.size();
  };
  const std::string texts[] = {
      Json(std::string(1000, 'a')).dump(),
      Json(std::string(1000, '"')).dump(),
      Json(std::string(1000, '\\')).dump(),
      Json({{"body", Json({{"k", std::string(500, '"')}}).dump()}}).dump(),
      Json("\u5ba2\u6237 \U0001F600").dump(),
      // A JSON body answers as it came, its white space between values unescaped.
      Json({{"rows", {1, 2, {{"k", "v"}}}}}).dump(2),
      "[1,\t2,\r\n3]",
      std::string("\"\x01\x1f\x7f\"", 5),
  };
  for (const auto kind : {Kind::answer, Kind::event}) {
    for (const auto& text : texts) {
      const PageMessage empty{kind, 1, true, {}};
      const PageMessage message{kind, 1, true, text};
      EXPECT_EQ(batch_bytes(message) - batch_bytes(empty),
                framework::queued_bytes(message) - framework::queued_bytes(empty))
          << text.substr(0, 40);
    }
  }
}

// The parameters of a batch's message, as the shell sends them.
GVariant* batch_parameters(const char* messages_json, const std::vector<std::uint64_t>& runs) {
  GVariant* sizes = g_variant_new_fixed_array(G_VARIANT_TYPE_UINT64, runs.data(), runs.size(),
                                              sizeof(std::uint64_t));
  return g_variant_ref_sink(g_variant_new("(s@atut)", messages_json, sizes, 2u, guint64{9}));
}

TEST(DeliveryReader, TakesTheRunsOnlyWhenTheirBytesAddUp) {
  constexpr auto most = std::numeric_limits<std::uint64_t>::max();
  const struct {
    const char* name;
    std::vector<std::uint64_t> runs;
    bool read;
    std::size_t total = 0;
  } cases[] = {
      {"no channel bytes", {}, true, 0},
      {"empty messages", {0, 0}, true, 0},
      {"runs", {3, 0, 5}, true, 8},
      {"the largest run alone", {most}, true, most},
      {"runs past the largest size", {most, 2}, false},
      {"runs that wrap round to nothing", {std::uint64_t{1} << 63, std::uint64_t{1} << 63}, false},
      {"a wrap hidden behind small runs", {1, 1, most - 1, 0}, false},
  };
  for (const auto& c : cases) {
    GVariant* parameters = batch_parameters("[]", c.runs);
    const auto delivery = framework::gtk::read_delivery(parameters);
    ASSERT_EQ(delivery.has_value(), c.read) << c.name;
    if (delivery) {
      EXPECT_EQ(delivery->runs, c.runs) << c.name;
      EXPECT_EQ(delivery->total, c.total) << c.name;
      EXPECT_STREQ(delivery->messages_json, "[]") << c.name;
      EXPECT_EQ(delivery->slot, 2u) << c.name;
      EXPECT_EQ(delivery->identity, 9u) << c.name;
    }
    g_variant_unref(parameters);
  }
}

TEST(DeliveryReader, RefusesParametersOfAnotherShape) {
  EXPECT_FALSE(framework::gtk::read_delivery(nullptr));
  GVariant* other = g_variant_ref_sink(g_variant_new("(sat)", "[]", nullptr));
  EXPECT_FALSE(framework::gtk::read_delivery(other));
  g_variant_unref(other);
}

} // namespace
