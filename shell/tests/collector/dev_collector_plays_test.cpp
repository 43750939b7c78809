// The development collector plays an upgrade check and a draft generation as events on its
// feed, so that the page's "检查更新" and "从最近聊天生成" can be tried against it.
#include "collector_peer.hpp"
#include "draft_generation.hpp"
#include "host/link/collector_request.hpp"
#include "per_user_folder.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "upgrade_check.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each test starts a fresh peer, installs a play on it, and then talks to it only through
// collector_request.
class DevCollectorPlaysTest : public testing::Test {
protected:
  Json send(std::string method, std::string path, std::optional<Json> body = std::nullopt) {
    // The descriptor is read again on each send, so the snapshot always matches the peer's current
    // port and token.
    const auto snapshot =
        host::read_ipc_info(records::read_json_file(records::ipc_json_path()).value()).value();
    auto answer = runtime.block_on(host::collector_request({.timeout = 5s,
                                                            .method = std::move(method),
                                                            .client = client,
                                                            .snapshot = snapshot,
                                                            .path = std::move(path),
                                                            .body = std::move(body)}));
    // A failed request counts as a test failure and then returns null JSON, so later reads of its
    // members fall back to their defaults.
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Json());
  }

  // The payloads of the feed's events of `type`, waiting up to a few seconds for `count`.
  std::vector<Json> payloads_of(std::string_view type, std::size_t count) {
    std::vector<Json> payloads;
    std::int64_t since = 0;
    // At most ten polls, each asking the peer to wait up to 2 seconds, and the loop stops as soon
    // as `count` payloads are in.
    for (int poll = 0; poll < 10 && payloads.size() < count; ++poll) {
      const auto answer = send("GET", "/local/events?since=" + std::to_string(since) + "&wait=2");
      for (const auto& event : answer.value("events", Json::array())) {
        if (event.value("type", "") == type) {
          payloads.push_back(event.value("payload", Json()));
        }
      }
      // Advances past what was read. Without next_since, the next poll reads the same range again.
      since = answer.value("next_since", since);
    }
    return payloads;
  }

  PerUserFolder folder;
  async::Runtime runtime;
  net::Client client = net::Client::create(runtime.executor()).value();
  dev_collector::CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

TEST_F(DevCollectorPlaysTest, ACheckReportsCheckingThenUpToDate) {
  dev_collector::play_upgrade_checks(peer, "1.7.23");
  // The feed then gets checking and then uptodate, both with the version given to
  // play_upgrade_checks.
  EXPECT_EQ(send("POST", "/local/upgrade", Json{{"action", "check"}}), (Json{{"ok", true}}));
  EXPECT_EQ(payloads_of("upgrade.state", 2),
            (std::vector<Json>{
                {{"state", "checking"}, {"current", "1.7.23"}},
                {{"state", "uptodate"}, {"current", "1.7.23"}, {"latest", "1.7.23"}},
            }));
}

TEST_F(DevCollectorPlaysTest, OtherActionsAndOtherPostsPlayNothing) {
  dev_collector::play_upgrade_checks(peer, "1.7.23");
  // Only the check action on /local/upgrade starts the play, so this post and the next add no
  // events.
  send("POST", "/local/upgrade", Json{{"action", "install"}});
  send("POST", "/local/perf", Json{{"action", "check"}});
  peer.push_event("marker", Json::object());
  // With since=0 and wait=0, the answer lists every event so far and returns at once, so the
  // marker alone proves nothing else was played.
  const auto answer = send("GET", "/local/events?since=0&wait=0");
  ASSERT_EQ(answer.value("events", Json::array()).size(), 1u);
  EXPECT_EQ(answer["events"][0].value("type", ""), "marker");
}

TEST_F(DevCollectorPlaysTest, ADraftForTheRecognisedCustomerEndsReadyWithItsSession) {
  dev_collector::play_draft_generations(
      peer, {.customer_wxid = "wxid_c", .session_id = "session-1", .registry_id = "registry-1"});
  const auto answer = send("POST", "/local/draftgen",
                           Json{{"reqId", "r1"}, {"customerWxId", "wxid_c"}, {"hwnd", 7}});
  EXPECT_EQ(answer, (Json{{"ok", true}}));
  // The four phases arrive in order, and the last one carries the session and registry ids given
  // to play_draft_generations.
  EXPECT_EQ(payloads_of("draftgen.phase", 4),
            (std::vector<Json>{
                {{"reqId", "r1"}, {"phase", "precheck"}, {"detail", {{"readMs", 12}}}},
                {{"reqId", "r1"}, {"phase", "reading"}, {"detail", {{"readMs", 21}}}},
                {{"reqId", "r1"}, {"phase", "generating"}, {"detail", Json::object()}},
                {{"reqId", "r1"},
                 {"phase", "ready"},
                 {"detail", {{"sessionId", "session-1"}, {"registryId", "registry-1"}}}},
            }));
}

TEST_F(DevCollectorPlaysTest, ADraftForAnotherCustomerFailsAndOneWithoutRequestIdPlaysNothing) {
  dev_collector::play_draft_generations(
      peer, {.customer_wxid = "wxid_c", .session_id = "session-1", .registry_id = "registry-1"});
  // Without a reqId no phases are played at all.
  send("POST", "/local/draftgen", Json{{"customerWxId", "wxid_c"}});
  send("POST", "/local/draftgen", Json{{"reqId", "r2"}, {"customerWxId", "wxid_other"}});
  // A customer other than the recognised one still gets precheck and then fails with task_error.
  EXPECT_EQ(payloads_of("draftgen.phase", 2),
            (std::vector<Json>{
                {{"reqId", "r2"}, {"phase", "precheck"}, {"detail", {{"readMs", 12}}}},
                {{"reqId", "r2"},
                 {"phase", "failed"},
                 {"detail", {{"errorCode", "task_error"}, {"fallbackUsed", false}}}},
            }));
}

} // namespace
