/*
 * Tests run_events_cycle, one turn of the events thread. It refreshes the collector snapshot, runs
 * the restart check, polls /local/events with the stored cursor, handles a reset and dispatches
 * events, and its CycleEnd says where the turn stopped. The fixture replaces every FeedSteps
 * callback with one that appends a string to calls, so tests check which steps ran and in what
 * order, and sleep only records its pause. The peer holds each poll for 50 ms and has pid 42 bound
 * to "Wxid_A".
 */
#include "collector_peer.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/events_thread.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using dev_collector::CollectorPeer;
using dev_collector::Scripted;
using host::CycleEnd;
using Json = nlohmann::json;

class EventsCycle : public testing::Test {
protected:
  EventsCycle() {
    // Keeps a poll that has no events short, so each cycle returns quickly.
    peer.set_poll_hold(50ms);
    peer.bind(42, "Wxid_A");
    steps.restart_check = [this] {
      // The cursor is recorded as it is when this step runs, which shows whether it was cleared
      // beforehand.
      const auto cursor = state.link().read_events_cursor();
      calls.push_back("restart:" + (cursor ? std::to_string(*cursor) : std::string("none")));
    };
    steps.feed_reset = [this] { calls.push_back("reset"); };
    steps.heartbeat = [this] { calls.push_back("heartbeat"); };
    steps.dispatch_event = [this](const Json& event) { calls.push_back(event.dump()); };
    steps.sleep = [this](std::chrono::seconds pause) {
      calls.push_back("sleep " + std::to_string(pause.count()));
    };
  }

  CycleEnd cycle() { return host::run_events_cycle(state, runtime, steps); }

  // The next poll answers `answer`.
  void feed(const Json& answer) {
    peer.script_once("/local/events", Scripted{.body = answer.dump()});
  }

  std::vector<std::string> poll_targets() const {
    std::vector<std::string> targets;
    for (const auto& request : peer.requests_to("/local/events")) {
      targets.push_back(request.target);
    }
    return targets;
  }

  PerUserFolder folder;
  async::Runtime runtime;
  host::HostState state{runtime};
  CollectorPeer peer{records::ipc_json_path(), "peer-token"};
  host::FeedSteps steps;
  std::vector<std::string> calls;
};

TEST_F(EventsCycle, WithoutDescriptorNothingIsSentOrWritten) {
  std::filesystem::remove(records::ipc_json_path());
  // Without a descriptor the cycle stops at the refresh and only pauses for 3 seconds.
  EXPECT_EQ(cycle(), CycleEnd::refresh_not_applied);
  EXPECT_EQ(calls, (std::vector<std::string>{"sleep 3"}));
  EXPECT_TRUE(peer.requests().empty());
}

TEST_F(EventsCycle, CursorFollowsNextSinceAndSeq) {
  peer.push_event("binding.changed", {{"pid", 42}});
  // The first poll has no cursor and so omits since. Its single event moves the cursor to 1, and
  // the binding for 42 comes from the refresh.
  EXPECT_EQ(cycle(), CycleEnd::events_handed_on);
  EXPECT_EQ(state.link().read_events_cursor(), 1);
  EXPECT_EQ(state.link().current_binding(42), "Wxid_A");

  // A positive integer next_since replaces the cursor, and a larger integer seq raises it further.
  // For example, next_since 10 with seqs 12 and 11 gives 12. Zero, negative, fractional or string
  // values leave the cursor as it was, and so does a non-array events.
  const std::pair<Json, std::optional<std::int64_t>> answers[] = {
      {Json::parse(R"({"next_since":10,"events":[{"seq":12},{"seq":11}]})"), 12},
      {Json::parse(R"({"next_since":0,"events":[]})"), 12},
      {Json::parse(R"({"next_since":5})"), 5},
      {Json::parse(R"({"next_since":3.0,"events":[{"seq":2.5}]})"), 5},
      {Json::parse(R"({"next_since":"7","events":{"seq":9}})"), 5},
      {Json::parse(R"({"next_since":-4,"events":[{"seq":-2}]})"), 5},
  };
  for (const auto& [answer, cursor] : answers) {
    feed(answer);
    EXPECT_EQ(cycle(), CycleEnd::events_handed_on);
    EXPECT_EQ(state.link().read_events_cursor(), cursor) << answer;
  }
  // A negative cursor set directly is still sent as it is, as the last target below shows.
  state.link().set_events_cursor(-3);
  feed(Json::object());
  cycle();

  EXPECT_EQ(poll_targets(),
            (std::vector<std::string>{
                "/local/events?wait=25", "/local/events?since=1&wait=25",
                "/local/events?since=12&wait=25", "/local/events?since=12&wait=25",
                "/local/events?since=5&wait=25", "/local/events?since=5&wait=25",
                "/local/events?since=5&wait=25", "/local/events?since=-3&wait=25"}));
  const std::vector<std::string> routed(calls.begin(), calls.end());
  const auto position = [&](const std::string& text) {
    return std::ranges::find(routed, text) - routed.begin();
  };
  // Events are dispatched in the order the answer lists them, not sorted by seq.
  EXPECT_LT(position(R"({"seq":12})"), position(R"({"seq":11})"));
  // An event with a fractional seq is still dispatched, even though its seq never moves the
  // cursor.
  EXPECT_NE(position(R"({"seq":2.5})"), static_cast<long>(routed.size()));
  // An events value that is not an array dispatches nothing.
  EXPECT_EQ(std::ranges::count(routed, R"({"seq":9})"), 0);
}

TEST_F(EventsCycle, ResetIsHandledBeforeTheAnswersEvents) {
  feed(Json::parse(R"({"reset":true,"events":[{"seq":1,"type":"e1"}]})"));
  EXPECT_EQ(cycle(), CycleEnd::events_handed_on);
  // A reset is handled after the restart check and before the answer's events, with a heartbeat
  // after each of the two.
  EXPECT_EQ(calls, (std::vector<std::string>{"restart:none", "heartbeat", "reset", "heartbeat",
                                             R"({"seq":1,"type":"e1"})"}));
  calls.clear();
  // Only the boolean true counts as a reset, so the string "true" is ignored.
  feed(Json::parse(R"({"reset":"true","events":[]})"));
  cycle();
  EXPECT_EQ(calls, (std::vector<std::string>{"restart:1", "heartbeat"}));
}

TEST_F(EventsCycle, UnauthorizedPollMarksUnavailableAndTheNextCycleRereadsTheDescriptor) {
  state.link().set_events_cursor(57);
  peer.script_once("/local/events", Scripted{.status = 401});
  // A 401 on the poll invalidates the snapshot, clears the cursor and pauses for 1 second.
  EXPECT_EQ(cycle(), CycleEnd::poll_failed);
  EXPECT_FALSE(state.link().collector_snapshot().valid);
  EXPECT_EQ(state.link().read_events_cursor(), std::nullopt);
  EXPECT_EQ(calls.back(), "sleep 1");

  // Writes its descriptor to the same path with a new token, so the next refresh picks up its
  // port.
  CollectorPeer moved(records::ipc_json_path(), "new-token");
  moved.set_poll_hold(50ms);
  EXPECT_EQ(cycle(), CycleEnd::events_handed_on);
  ASSERT_EQ(moved.requests_to("/local/events").size(), 1u);
  // The cursor was cleared, so the first poll to the new peer has no since.
  EXPECT_EQ(moved.requests_to("/local/events")[0].target, "/local/events?wait=25");
  EXPECT_EQ(state.link().collector_snapshot().port, moved.port());

  moved.script_once("/local/events", Scripted{.body = "nope"});
  // A body that cannot be read also fails the poll, with the same 1-second pause.
  EXPECT_EQ(cycle(), CycleEnd::poll_failed);
  EXPECT_EQ(calls.back(), "sleep 1");
}

TEST_F(EventsCycle, FailedRequestsKeepTheEarlierValuesAsStale) {
  // Bindings fail on the very first refresh: stored, empty and stale.
  peer.script_once("/local/bindings", Scripted{.status = 500});
  peer.set_recognize({{"77", {{"recognitionEpoch", "e1"}, {"state", "ok"}}}});
  cycle();
  auto stored = state.link().collector_snapshot();
  // A failed bindings request still stores a valid snapshot, marked bindings_stale and stale, with
  // no bindings; recognition epochs from the same refresh are kept.
  EXPECT_TRUE(stored.valid && stored.bindings_stale && stored.stale && !stored.state_stale);
  EXPECT_TRUE(stored.bindings.empty());
  EXPECT_EQ(stored.recognition_epochs.size(), 1u);

  cycle();
  peer.script_once("/local/state", Scripted{.status = 401});
  peer.set_readiness({{"perf", false}});
  // A 401 on /local/state marks the state as stale but does not stop the poll.
  EXPECT_EQ(cycle(), CycleEnd::events_handed_on) << "the poll still runs";
  stored = state.link().collector_snapshot();
  EXPECT_TRUE(stored.state_stale && stored.stale && !stored.bindings_stale);
  // The peer now reports perf as false, but the snapshot keeps the earlier true because the state
  // request failed.
  EXPECT_TRUE(stored.readiness.at("perf"));
  EXPECT_EQ(stored.recognize.size(), 1u);
  EXPECT_TRUE(stored.recognition_epochs.empty());
  EXPECT_EQ(stored.bindings.at(42), "Wxid_A");
}

TEST_F(EventsCycle, StateFailureWithoutAValidSnapshotStoresNothing) {
  peer.script_once("/local/state", Scripted{.status = 500});
  // With no valid snapshot stored, a failed state request leaves the snapshot at its default and
  // skips the bindings request.
  EXPECT_EQ(runtime.block_on(host::refresh_collector_state(state)),
            host::RefreshOutcome::state_unavailable);
  EXPECT_EQ(state.link().collector_snapshot(), records::CollectorSnapshot{});
  EXPECT_TRUE(peer.requests_to("/local/bindings").empty());

  // A contracts member of this shape makes the descriptor not valid.
  peer.set_descriptor_member("contracts", {{"events", 1}});
  peer.write_descriptor();
  EXPECT_EQ(runtime.block_on(host::refresh_collector_state(state)),
            host::RefreshOutcome::descriptor_not_valid);
  // A port given as a string makes the descriptor unusable, which is a different outcome from not
  // valid.
  peer.set_descriptor_member("port", "80");
  peer.write_descriptor();
  EXPECT_EQ(runtime.block_on(host::refresh_collector_state(state)),
            host::RefreshOutcome::descriptor_unusable);
}

TEST_F(EventsCycle, NewBootIdForgetsTheCursorBeforeTheRestartCheck) {
  peer.push_event("x", Json::object());
  cycle();
  ASSERT_EQ(state.link().read_events_cursor(), 1);
  calls.clear();
  peer.restart();
  cycle();
  // A new boot id clears the cursor before the restart step runs, so that step sees none.
  EXPECT_EQ(calls.front(), "restart:none");
  EXPECT_EQ(state.link().collector_snapshot().boot_id, peer.boot_id());
}

} // namespace
