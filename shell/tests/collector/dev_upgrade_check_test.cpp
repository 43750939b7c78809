// The development collector plays an upgrade check as "upgrade.state" events on its feed, so
// that the page's "检查更新" can be tried against it.
#include "collector_peer.hpp"
#include "host/link/collector_request.hpp"
#include "per_user_folder.hpp"
#include "records/json_file.hpp"
#include "records/paths.hpp"
#include "upgrade_check.hpp"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;

// Each test starts a fresh peer, installs the upgrade play, and talks to it only through
// collector_request.
class DevUpgradeCheckTest : public testing::Test {
protected:
  Json send(std::string method, std::string path, std::optional<Json> body = std::nullopt) {
    // Read again on each send, so the request always goes to the peer's current port with its
    // current token.
    const auto snapshot =
        host::read_ipc_info(records::read_json_file(records::ipc_json_path()).value()).value();
    auto answer = runtime.block_on(host::collector_request({.timeout = 5s,
                                                            .method = std::move(method),
                                                            .client = client,
                                                            .snapshot = snapshot,
                                                            .path = std::move(path),
                                                            .body = std::move(body)}));
    // A failed request counts as a test failure and returns null JSON, whose members then read as
    // defaults.
    EXPECT_TRUE(answer.has_value());
    return answer.value_or(Json());
  }

  // The upgrade states on the feed after `since`, waiting up to a few seconds for `count`.
  std::vector<Json> upgrade_states(std::size_t count) {
    std::vector<Json> states;
    std::int64_t since = 0;
    // Polls at most ten times, each asking the peer to wait up to 2 seconds, and stops once
    // `count` states are in.
    for (int poll = 0; poll < 10 && states.size() < count; ++poll) {
      const auto answer = send("GET", "/local/events?since=" + std::to_string(since) + "&wait=2");
      for (const auto& event : answer.value("events", Json::array())) {
        if (event.value("type", "") == "upgrade.state") {
          states.push_back(event.value("payload", Json()));
        }
      }
      // Without next_since the cursor stays, and the next poll reads the same range again.
      since = answer.value("next_since", since);
    }
    return states;
  }

  PerUserFolder folder;
  async::Runtime runtime;
  net::Client client = net::Client::create(runtime.executor()).value();
  dev_collector::CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

TEST_F(DevUpgradeCheckTest, ACheckReportsCheckingThenUpToDate) {
  dev_collector::play_upgrade_checks(peer, "1.7.23");
  // The post is only acknowledged; the states it plays arrive on the feed.
  EXPECT_EQ(send("POST", "/local/upgrade", Json{{"action", "check"}}), (Json{{"ok", true}}));
  EXPECT_EQ(upgrade_states(2),
            (std::vector<Json>{
                {{"state", "checking"}, {"current", "1.7.23"}},
                {{"state", "uptodate"}, {"current", "1.7.23"}, {"latest", "1.7.23"}},
            }));
}

TEST_F(DevUpgradeCheckTest, OtherActionsAndOtherPostsPlayNothing) {
  dev_collector::play_upgrade_checks(peer, "1.7.23");
  // Only the check action on /local/upgrade starts the play.
  send("POST", "/local/upgrade", Json{{"action", "install"}});
  send("POST", "/local/perf", Json{{"action", "check"}});
  peer.push_event("marker", Json::object());
  // since=0 with wait=0 returns every event at once, so a single marker shows that nothing else
  // was played.
  const auto answer = send("GET", "/local/events?since=0&wait=0");
  ASSERT_EQ(answer.value("events", Json::array()).size(), 1u);
  EXPECT_EQ(answer["events"][0].value("type", ""), "marker");
}

} // namespace
