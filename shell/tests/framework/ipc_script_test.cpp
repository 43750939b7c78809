// The scripts that carry page-bound messages into a WebKitGTK page: batches keep their order,
// a channel's messages in a row travel joined, and long streams are split across scripts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/gtk/ipc_script.hpp"
#include "text/text.hpp"

namespace {

using framework::Json;
using framework::PageMessage;
using Kind = PageMessage::Kind;

// Every delivery script must be one call of this function with a JSON array of messages as its
// only argument.
constexpr std::string_view head = "window.__HOST_IPC__.__deliver(";

// The messages of each script, as the page would read them.
std::vector<Json> read_scripts(const std::vector<std::string>& scripts) {
  std::vector<Json> read;
  for (const auto& script : scripts) {
    EXPECT_TRUE(script.starts_with(head) && script.ends_with(")")) << script.substr(0, 80);
    // Drops the call's head and closing parenthesis, leaving the JSON array.
    auto items = Json::parse(script.substr(head.size(), script.size() - head.size() - 1));
    for (auto& item : items) {
      if (item["kind"] == "channel") {
        // Channel bytes travel as base64; decoding them lets tests compare raw bytes, including
        // the NUL in "c\0d".
        item["bytes"] = text::decode_base64(item["base64"].get<std::string>()).value();
        item.erase("base64");
      }
    }
    read.push_back(std::move(items));
  }
  return read;
}

TEST(DeliveryScripts, KeepTheOrderAndJoinAChannelsMessagesInARow) {
  // The two channel 7 messages in a row join into "abc\0d", while the later "e" for channel 7
  // stays separate because other messages come between.
  const std::vector<PageMessage> batch = {
      {Kind::answer, 4, true, R"({"a":1})"},
      {Kind::channel, 7, true, "ab"},
      {Kind::channel, 7, true, std::string("c\0d", 3)},
      {Kind::channel, 8, true, "x"},
      {Kind::event, 2, true, R"({"event":"e"})"},
      {Kind::channel, 7, true, "e"},
      {Kind::answer, 5, false, R"("no")"},
  };
  const auto scripts = read_scripts(framework::gtk::delivery_scripts(batch));
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], Json::parse(R"([
    {"kind":"answer","id":4,"ok":true,"json":"{\"a\":1}"},
    {"kind":"channel","id":7,"bytes":"abc\u0000d"},
    {"kind":"channel","id":8,"bytes":"x"},
    {"kind":"event","id":2,"json":"{\"event\":\"e\"}"},
    {"kind":"channel","id":7,"bytes":"e"},
    {"kind":"answer","id":5,"ok":false,"json":"\"no\""}
  ])"));
}

TEST(DeliveryScripts, SplitALongStreamAcrossScriptsWithEveryByteInOrder) {
  std::vector<PageMessage> batch;
  std::string sent;
  for (int i = 0; i < 40; ++i) {
    const std::string piece(100 * 1024, static_cast<char>('a' + i % 26));
    sent += piece;
    batch.push_back({Kind::channel, 3, true, piece});
  }
  batch.push_back({Kind::answer, 9, true, "null"});
  const auto scripts = read_scripts(framework::gtk::delivery_scripts(batch));
  // Forty pieces of 100 KiB, 4,096,000 bytes, must not all go into one script.
  ASSERT_GT(scripts.size(), 1u) << "4 MB of channel bytes in one script";
  std::string received;
  for (const auto& items : scripts)
    for (const auto& item : items)
      if (item["kind"] == "channel")
        received += item["bytes"].get<std::string>();
  EXPECT_EQ(received, sent);
  // The answer keeps its place after every channel byte, so it ends the last script.
  EXPECT_EQ(scripts.back().back()["kind"], "answer");
}

} // namespace
