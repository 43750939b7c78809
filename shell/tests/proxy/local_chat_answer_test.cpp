#include "host/commands/local_chat_answer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "per_user_folder.hpp"

namespace {

using Json = nlohmann::json;
using host::LocalChatArgs;

const Json internal = Json::parse(R"({"error": "internal", "ok": false})");

TEST(LocalChatArgs, TrimsNamesAndClampsCounts) {
  const struct {
    Json account;
    std::optional<Json> days;
    std::optional<Json> limit;
    LocalChatArgs args;
  } cases[] = {
      {" a\u3000", std::nullopt, std::nullopt, {"a", "p", 7, 50}},
      {"a", nullptr, nullptr, {"a", "p", 7, 50}},
      {"a", 0, 0, {"a", "p", 1, 1}},
      {"a", -5, 1000, {"a", "p", 1, 200}},
      {"a", 40, 200, {"a", "p", 31, 200}},
      {"a", 12, 1, {"a", "p", 12, 1}},
      {"a",
       Json::parse("-9223372036854775808"),
       Json::parse("9223372036854775807"),
       {"a", "p", 1, 200}},
  };
  for (const auto& c : cases) {
    const auto args = host::local_chat_args(c.account, Json("\tp "), c.days, c.limit);
    ASSERT_TRUE(args) << c.account << " " << (c.days ? c.days->dump() : "-");
    EXPECT_EQ(*args, c.args);
  }
}

TEST(LocalChatArgs, RefusesBadValues) {
  const Json good = "a";
  const Json bad_names[] = {"", "  ", "\u3000", 5, nullptr, Json::array({"a"})};
  for (const auto& name : bad_names) {
    EXPECT_FALSE(host::local_chat_args(name, good, std::nullopt, std::nullopt)) << name;
    EXPECT_FALSE(host::local_chat_args(good, name, std::nullopt, std::nullopt)) << name;
  }
  const Json bad_counts[] = {"7",
                             7.5,
                             Json::parse("7.0"),
                             Json::parse("1e3"),
                             true,
                             Json::parse("9223372036854775808"),
                             Json::array(),
                             Json::object()};
  for (const auto& count : bad_counts) {
    EXPECT_FALSE(host::local_chat_args(good, good, count, std::nullopt)) << count;
    EXPECT_FALSE(host::local_chat_args(good, good, std::nullopt, count)) << count;
  }
}

TEST(ReadChatDescriptor, NeedsAPortAndAToken) {
  PerUserFolder folder;
  const auto path = folder.dir() / "ipc.json";
  EXPECT_FALSE(host::read_chat_descriptor(path)); // no file
  const struct {
    std::string file;
    std::optional<host::ChatEndpoint> endpoint;
  } cases[] = {
      {R"({"port": 8080, "token": "t"})", host::ChatEndpoint{8080, "t"}},
      {R"({"port": 65535, "token": "t k", "boot_id": "", "valid": false})",
       host::ChatEndpoint{65535, "t k"}},
      {R"({"port": 0, "token": "t"})", std::nullopt},
      {R"({"port": 70000, "token": "t"})", std::nullopt},
      {R"({"port": "8080", "token": "t"})", std::nullopt},
      {R"({"port": 8080.0, "token": "t"})", std::nullopt},
      {R"({"port": 8080, "token": ""})", std::nullopt},
      {R"({"port": 8080})", std::nullopt},
      {"\xEF\xBB\xBF{\"port\": 8080, \"token\": \"t\"}", std::nullopt},
      {"{\"port\": 8080, ", std::nullopt},
      {"[8080]", std::nullopt},
  };
  for (const auto& c : cases) {
    write_file(path, c.file);
    EXPECT_EQ(host::read_chat_descriptor(path), c.endpoint) << c.file;
  }
}

TEST(LocalChatError, IsTheCodeAndOkFalse) {
  EXPECT_EQ(host::local_chat_error("ipc_unavailable").dump(),
            R"({"error":"ipc_unavailable","ok":false})");
}

Json success_record() {
  return Json::parse(R"({
    "ok": true, "schema": 1, "account": " wxid_a ", "peer": "wxid_p\n",
    "count": 2, "fetched_at": 1700000000123, "window_days": 7, "extra": "ignored",
    "messages": [
      {"ts": 1700000000, "direction": "incoming", "local_type": 1, "text": "你好",
       "server_id": 9223372036854775807, "sender_wxid": "wxid_p", "local_id": 5, "read_ms": 3},
      {"ts": 1700000100, "direction": "outgoing", "local_type": 49, "text": "",
       "server_id": -1}
    ]
  })");
}

TEST(BuildLocalChatAnswer, ProjectsASuccessRecordInKeyOrder) {
  const auto answer = host::build_local_chat_answer(success_record(), {"a", "p", 7, 50});
  EXPECT_EQ(answer.dump(),
            R"({"account":"wxid_a","count":2,"fetched_at":1700000000123,"messages":[)"
            R"({"direction":"incoming","local_type":1,"sender_wxid":"wxid_p",)"
            R"("server_id":9223372036854775807,"text":"你好","ts":1700000000},)"
            R"({"direction":"outgoing","local_type":49,"sender_wxid":null,"server_id":-1,)"
            R"("text":"","ts":1700000100}],"ok":true,"peer":"wxid_p","schema":1,"window_days":7})");

  auto empty = success_record();
  empty["messages"] = Json::array();
  empty["count"] = 0;
  const auto no_messages = host::build_local_chat_answer(empty, {"a", "p", 7, 50});
  EXPECT_EQ(no_messages["ok"], true);
  EXPECT_EQ(no_messages["messages"], Json::array());
}

TEST(BuildLocalChatAnswer, AnyFailedCheckAnswersInternal) {
  const auto changed = [](auto change) {
    auto record = success_record();
    change(record);
    return record;
  };
  const Json cases[] = {
      Json::array(),
      Json::object(),
      changed([](Json& r) { r["ok"] = "true"; }),
      changed([](Json& r) { r["schema"] = 2; }),
      changed([](Json& r) { r.erase("schema"); }),
      changed([](Json& r) { r["account"] = " "; }),
      changed([](Json& r) { r["peer"] = 3; }),
      changed([](Json& r) { r["messages"] = Json::object(); }),
      changed([](Json& r) { r["count"] = 3; }),
      changed([](Json& r) { r["count"] = 2.0; }),
      changed([](Json& r) { r["window_days"] = 30; }),
      changed([](Json& r) { r.erase("fetched_at"); }),
      changed([](Json& r) { r["messages"][1] = 7; }),
      changed([](Json& r) { r["messages"][1]["server_id"] = Json::parse("18446744073709551615"); }),
      changed([](Json& r) { r["messages"][1]["server_id"] = 1.5; }),
      changed([](Json& r) { r["messages"][1]["sender_wxid"] = 0; }),
      changed([](Json& r) { r["messages"][1].erase("text"); }),
      changed([](Json& r) { r["messages"][1]["direction"] = ""; }),
      changed([](Json& r) { r["messages"][0]["ts"] = "1700000000"; }),
      changed([](Json& r) { r["messages"][0].erase("local_type"); }),
  };
  for (const auto& record : cases)
    EXPECT_EQ(host::build_local_chat_answer(record, {"a", "p", 7, 50}), internal) << record;
}

TEST(BuildLocalChatAnswer, PassesOnTheCollectorsOwnCodes) {
  const struct {
    std::string record;
    std::string code;
  } cases[] = {
      {R"({"ok": false, "error": "busy"})", "busy"},
      {R"({"ok": false, "error": "no_keys", "messages": []})", "no_keys"},
      {R"({"ok": false, "error": "no_profile"})", "no_profile"},
      {R"({"ok": false, "error": "bad_request"})", "bad_request"},
      {R"({"ok": false, "error": "timeout"})", "internal"},
      {R"({"ok": false, "error": "BUSY"})", "internal"},
      {R"({"ok": false, "error": 1})", "internal"},
      {R"({"ok": false})", "internal"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host::build_local_chat_answer(Json::parse(c.record), {"a", "p", 7, 50}),
              host::local_chat_error(c.code))
        << c.record;
}

} // namespace
