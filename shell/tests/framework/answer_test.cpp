/*
 * Tests framework::Answer, a one-shot reply handle built from a callback that receives an ok flag
 * and a JSON text. Handles made by recording append what they deliver to a shared vector, so each
 * test checks the order and content of deliveries after the handles leave scope.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/framework.hpp"

namespace {

using framework::Answer;
using framework::Json;

struct Delivered {
  bool ok;
  std::string json;
};

// The callback holds out by reference, so the vector must outlive every Answer made here.
Answer recording(std::vector<Delivered>& out) {
  return Answer([&out](bool ok, std::string json) { out.push_back({ok, std::move(json)}); });
}

TEST(Answer, DeliversEachFormOnce) {
  std::vector<Delivered> out;
  {
    auto resolved = recording(out);
    resolved.resolve(Json{{"b", 1}, {"a", nullptr}});
    auto as_text = recording(out);
    as_text.resolve_text("null");
    auto rejected = recording(out);
    rejected.reject(Json("bad_path"));
    auto unwritable = recording(out);
    // A lone 0xff byte is not valid UTF-8, so resolving it delivers a rejection instead.
    unwritable.resolve(Json("\xff"));
    EXPECT_FALSE(resolved.pending());
  }
  // Every handle was answered before its scope ended, so destruction adds nothing and exactly four
  // deliveries remain.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(out[0].ok);
  // Keys come out as "a" then "b", although "b" was given first.
  EXPECT_EQ(out[0].json, R"({"a":null,"b":1})");
  EXPECT_TRUE(out[1].ok);
  EXPECT_EQ(out[1].json, "null");
  EXPECT_FALSE(out[2].ok);
  EXPECT_EQ(out[2].json, R"("bad_path")");
  EXPECT_FALSE(out[3].ok);
  EXPECT_NE(out[3].json.find("invalid UTF-8"), std::string::npos) << out[3].json;
}

TEST(Answer, DroppedOrReplacedUnansweredRejects) {
  std::vector<Delivered> out;
  {
    auto dropped = recording(out);
    auto moved = std::move(dropped); // the moved-from handle owes nothing
    auto replaced = recording(out);
    replaced = recording(out);
  }
  // Three rejections: the moved-to handle at scope end, the first replaced handle when it is
  // overwritten, and its replacement at scope end.
  ASSERT_EQ(out.size(), 3u);
  for (const auto& delivered : out) {
    EXPECT_FALSE(delivered.ok);
    EXPECT_TRUE(Json::parse(delivered.json).is_string());
  }
}

TEST(AnswerDeathTest, SecondAnswerStopsTheProgram) {
  EXPECT_DEATH(
      {
        Answer answer([](bool, std::string) {});
        answer.resolve(1);
        answer.reject(Json("again"));
      },
      "answered twice");
}

} // namespace
