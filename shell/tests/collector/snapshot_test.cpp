/*
 * Checks how collector descriptors and later answers are parsed into a CollectorSnapshot, which
 * capabilities a snapshot grants, and how collector URLs are formed. usable_descriptor() returns a
 * descriptor that read_ipc_info accepts as valid. with() returns a copy with one member replaced,
 * so each case varies a single field. read_ipc_info creates the snapshot, and read_state_answer
 * and read_bindings_answer then update it in place, keeping any member whose new value has the
 * wrong type.
 */
#include "host/link/snapshot.hpp"

#include <gtest/gtest.h>

namespace {

using records::CollectorSnapshot;
using Json = nlohmann::json;

// Values meant to be skipped are mixed in: a numeric endpoint, a string contract, and a contract
// one past the int64 maximum. Only three contracts therefore survive.
Json usable_descriptor() {
  return Json::parse(R"({"port":4100,"token":"t","boot_id":"b1","generation":9,
    "endpoints":["/local/events",5,"/local/state"],
    "contracts":{"chat_read":1,"contacts_index":2,"events":-1,"media":"3","perf":9223372036854775808}})");
}

Json with(Json document, const std::string& name, Json value) {
  document[name] = std::move(value);
  return document;
}

TEST(ReadIpcInfo, PortAndTokenDecideWhetherThereIsASnapshot) {
  // A port must be a JSON integer from 1 to 65535. A string, a fraction, 1e3 (parsed as a float),
  // a negative and null all yield no snapshot.
  const Json refused_ports[] = {0, 65536, "8080", 1.5, Json::parse("1e3"), -1, nullptr};
  for (const auto& port : refused_ports) {
    EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "port", port)), std::nullopt) << port;
  }
  EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "port", 65535))->port, 65535);
  // The token must be a non-empty string, and a non-object descriptor yields no snapshot.
  EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "token", "")), std::nullopt);
  EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "token", 5)), std::nullopt);
  EXPECT_EQ(host::read_ipc_info(Json::array()), std::nullopt);
}

TEST(ReadIpcInfo, ReadsMembersByTheirTypes) {
  const auto snapshot = host::read_ipc_info(usable_descriptor()).value();
  EXPECT_TRUE(snapshot.valid);
  EXPECT_EQ(snapshot.token, "t");
  EXPECT_EQ(snapshot.boot_id, "b1");
  EXPECT_EQ(snapshot.generation, 9);
  // Only string endpoints are kept, in their original order, and -1 is kept as a contract value.
  EXPECT_EQ(snapshot.endpoints, (std::vector<std::string>{"/local/events", "/local/state"}));
  EXPECT_EQ(snapshot.contracts, (std::map<std::string, std::int64_t>{
                                    {"chat_read", 1}, {"contacts_index", 2}, {"events", -1}}));
  EXPECT_TRUE(snapshot.readiness.empty() && snapshot.bindings.empty() &&
              snapshot.recognize.empty());
  // A freshly read snapshot has empty readiness, bindings and recognize, and no stale flag set.
  EXPECT_FALSE(snapshot.stale || snapshot.state_stale || snapshot.bindings_stale);

  // A non-integer generation reads as 0, while a negative one is kept.
  EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "generation", 1.5))->generation, 0);
  EXPECT_EQ(host::read_ipc_info(with(usable_descriptor(), "generation", -3))->generation, -3);
}

TEST(ReadIpcInfo, ValidNeedsBootIdStateEndpointAndThreeContracts) {
  auto no_events = usable_descriptor();
  no_events["contracts"].erase("events");
  // Each of these still parses but is not valid: an empty boot_id, no exact "/local/state"
  // endpoint (a trailing slash does not match), or a missing events contract.
  const Json unusable[] = {
      with(usable_descriptor(), "boot_id", ""),
      with(usable_descriptor(), "endpoints", Json{"/local/state/", "/local/events"}),
      no_events,
  };
  for (const auto& descriptor : unusable) {
    const auto snapshot = host::read_ipc_info(descriptor);
    ASSERT_TRUE(snapshot) << descriptor;
    EXPECT_FALSE(snapshot->valid) << descriptor;
  }
}

TEST(ReadStateAnswer, ReplacesOnlyMembersOfTheRightType) {
  auto snapshot = host::read_ipc_info(usable_descriptor()).value();
  snapshot.readiness = {{"perf", true}};
  // An empty boot_id and a fractional generation are both ignored, and absent readiness leaves the
  // old map in place.
  host::read_state_answer(snapshot, Json::parse(R"({"boot_id":"","generation":1.5})"));
  EXPECT_EQ(snapshot.boot_id, "b1");
  EXPECT_EQ(snapshot.generation, 9);
  EXPECT_EQ(snapshot.readiness, (std::map<std::string, bool>{{"perf", true}}));

  // Readiness replaces the whole map, reading non-true values such as "x" and 1 as false.
  // recognize keeps every entry, even the bare number under 79, while recognition_epochs keeps
  // only non-empty string epochs.
  host::read_state_answer(snapshot, Json::parse(R"({"boot_id":"b2","generation":-3,
    "readiness":{"perf":"x","media":true,"draftgen":1},
    "recognize":{"77":{"recognitionEpoch":"e1","state":"ok"},"78":{"recognitionEpoch":""},"79":3}})"));
  EXPECT_EQ(snapshot.boot_id, "b2");
  EXPECT_EQ(snapshot.generation, -3);
  EXPECT_EQ(snapshot.readiness,
            (std::map<std::string, bool>{{"draftgen", false}, {"media", true}, {"perf", false}}));
  EXPECT_EQ(snapshot.recognize.size(), 3u);
  EXPECT_EQ(snapshot.recognize.at("79"), 3);
  EXPECT_EQ(snapshot.recognition_epochs, (std::map<std::string, std::string>{{"77", "e1"}}));
}

TEST(ReadBindingsAnswer, ParsesProcessIdsStrictly) {
  records::CollectorSnapshot snapshot;
  // "+42", "042" and "42" all parse as 42. Keys 0, negatives, values above 32 bits, letters and a
  // lone "+" are skipped, as are entries whose wxid is empty or missing or that are not objects.
  host::read_bindings_answer(snapshot, Json::parse(R"({"bindings":{
    "+42":{"wxid":"plus"},"042":{"wxid":"zero"},"42":{"wxid":"plain"},
    "0":{"wxid":"x"},"-1":{"wxid":"x"},"4294967296":{"wxid":"x"},"a1":{"wxid":"x"},"+":{"wxid":"x"},
    "4294967295":{"wxid":"Max_ABCD"},"7":{"wxid":""},"8":{},"9":"wxid"}})"));
  // "+42" < "042" < "42" in byte order: the plain name comes last and wins.
  EXPECT_EQ(snapshot.bindings,
            (std::map<std::uint32_t, std::string>{{42, "plain"}, {4294967295u, "Max_ABCD"}}));

  // A bindings member that is not an object, or is absent, leaves the old map; an empty object
  // clears it.
  host::read_bindings_answer(snapshot, Json::parse(R"({"bindings":[]})"));
  host::read_bindings_answer(snapshot, Json::parse(R"({"other":{}})"));
  EXPECT_EQ(snapshot.bindings.size(), 2u);
  host::read_bindings_answer(snapshot, Json::parse(R"({"bindings":{}})"));
  EXPECT_TRUE(snapshot.bindings.empty());
}

TEST(HostCapabilities, FollowContractsReadinessAndFreshness) {
  records::CollectorSnapshot all;
  all.valid = true;
  all.contracts = {{"upgrade", 1}, {"draftgen", 1}, {"media", 1}, {"perf", 1}};
  all.readiness = {
      {"upgrade", true}, {"recognize", true}, {"draftgen", true}, {"media", true}, {"perf", true}};
  const std::vector<std::string> everything{"openExternal",     "collapse",       "selfUpgrade",
                                            "recognition.wxid", "draftgen.local", "media.read",
                                            "perf.report"};
  const std::vector<std::string> fixed{"openExternal", "collapse"};
  // Beyond the two fixed entries, each capability needs its readiness flag, and all but
  // recognition.wxid also need a contract. In the partial case perf lacks a contract and media
  // lacks readiness, so only recognition.wxid is added.
  EXPECT_EQ(records::host_capabilities(all), everything);

  auto state_stale = all;
  state_stale.state_stale = true;
  auto invalid = all;
  invalid.valid = false;
  auto bindings_stale = all;
  bindings_stale.bindings_stale = true;
  bindings_stale.stale = true;
  // An invalid or state-stale snapshot falls back to the fixed two, while bindings_stale and stale
  // leave the capabilities unchanged.
  EXPECT_EQ(records::host_capabilities(state_stale), fixed);
  EXPECT_EQ(records::host_capabilities(invalid), fixed);
  EXPECT_EQ(records::host_capabilities(bindings_stale), everything);

  auto partial = all;
  partial.contracts = {{"media", 1}};
  partial.readiness = {{"recognize", true}, {"perf", true}, {"media", false}};
  EXPECT_EQ(records::host_capabilities(partial),
            (std::vector<std::string>{"openExternal", "collapse", "recognition.wxid"}));
}

TEST(CollectorBaseUrl, AppendsThePathUnchanged) {
  records::CollectorSnapshot snapshot;
  snapshot.port = 4100;
  EXPECT_EQ(host::collector_base_url(snapshot, "/local/events?since=-3&wait=25"),
            "http://127.0.0.1:4100/local/events?since=-3&wait=25");
}

} // namespace
