/*
 * Checks HostState's credentials, stream registry and collector link, together with the host
 * helpers that act on them. The fixture owns a one-thread runtime and a HostState. add_stream
 * registers a stream with a fresh cancel signal and keeps its receiver by id, so fired() shows
 * whether the registry cancelled that stream. Tests cover the generation rule for stored tokens,
 * revocation and collector boots, window teardown, and stream replacement and finishing. They also
 * cover snapshot bindings, the events cursor, and the neutral answers each part gives once its
 * lock is poisoned.
 */
#include "host/state.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>

#include "async/async.hpp"

namespace {

using host::HostState;
using host::StreamEntry;
using Json = nlohmann::json;

class HostStateTest : public testing::Test {
protected:
  // Registers a stream and keeps its receiving end to see how it ended.
  std::uint64_t add_stream(const std::string& id, std::string label, std::int64_t generation) {
    // The returned registration number is what finish() later needs to remove only this entry.
    auto signal = async::CancelSignal::make();
    const auto registration =
        state.streams().add(id, StreamEntry{.label = std::move(label),
                                            .cancel = std::move(signal.sender),
                                            .generation = generation});
    // Reusing an id replaces the kept receiver, so fired() then follows the newest stream under
    // that id.
    receivers.insert_or_assign(id, std::move(signal.receiver));
    return registration;
  }
  bool fired(const std::string& id) const { return receivers.at(id).fired(); }

  async::Runtime runtime{1};
  HostState state{runtime};
  std::map<std::string, async::CancelReceiver> receivers;
};

// A token is stored when its generation is at least the current one (7 after 7), and refused when
// lower (5). Generation -1 is always accepted and then matches any generation.
TEST_F(HostStateTest, StoreFollowsTheGenerationRule) {
  EXPECT_TRUE(state.credentials().store("t7", Json{{"uid", 1}}, 7));
  EXPECT_TRUE(state.credentials().store("t7b", Json{{"uid", 2}}, 7));
  EXPECT_FALSE(state.credentials().store("t5", Json{{"uid", 3}}, 5));
  EXPECT_TRUE(state.credentials().matches("t7b", 7));
  EXPECT_EQ(state.credentials().body_parts().second, (Json{{"uid", 2}}));
  EXPECT_TRUE(state.credentials().store("tu", Json{{"uid", 4}}, -1));
  EXPECT_TRUE(state.credentials().matches("tu", 7));
  EXPECT_EQ(state.credentials().current_token(), "tu");
  // claim_expiry succeeds only for a generation greater than the last handled one and records it.
  // With nothing handled yet, -1 is not greater.
  EXPECT_FALSE(state.credentials().claim_expiry(-1)) << "handled generation is still -1";
}

TEST_F(HostStateTest, RevokeCancelsStreamsUpToTheRevokedGenerationAndMinusOneCancelsAll) {
  ASSERT_TRUE(state.credentials().store("t", Json::object(), 4));
  add_stream("a", "sidebar-1", -1);
  add_stream("b", "sidebar-1", 2);
  add_stream("c", "sidebar-1", 4);
  add_stream("d", "sidebar-1", 5);
  // Revoking with -1 cancels every stream whatever its generation and returns 4. The generation
  // stays at the stored 4, which is now marked handled.
  EXPECT_EQ(host::revoke_credential(state.credentials(), state.streams(), -1), 4u);
  EXPECT_TRUE(fired("a") && fired("b") && fired("c") && fired("d"));
  EXPECT_EQ(state.credentials().current_token(), std::nullopt);
  EXPECT_EQ(state.credentials().generation(), 4);
  EXPECT_FALSE(state.credentials().claim_expiry(4)) << "revocation handled 4";

  add_stream("e", "sidebar-1", 5);
  add_stream("f", "sidebar-1", 7);
  // Revoking at 6 cancels only streams up to generation 6: e (5) is cancelled, f (7) is not. The
  // credential generation becomes 6.
  EXPECT_EQ(host::revoke_credential(state.credentials(), state.streams(), 6), 1u);
  EXPECT_TRUE(fired("e"));
  EXPECT_FALSE(fired("f"));
  EXPECT_EQ(state.credentials().generation(), 6);
  EXPECT_FALSE(state.credentials().claim_expiry(6));
  // Claiming 7 succeeds once; repeating it or going back to 5 fails.
  EXPECT_TRUE(state.credentials().claim_expiry(7));
  EXPECT_FALSE(state.credentials().claim_expiry(7));
  EXPECT_FALSE(state.credentials().claim_expiry(5));
}

TEST_F(HostStateTest, NewBootIdForgetsTheGenerationsButKeepsTheToken) {
  ASSERT_TRUE(state.credentials().store("t", Json{{"uid", 1}}, 3));
  ASSERT_TRUE(state.credentials().claim_expiry(3));
  // An empty id and the first id seen both report no new boot and keep generation 3. Only a switch
  // from A to B returns true, after which the token matches -1 and 3 can be claimed again.
  EXPECT_FALSE(host::note_collector_boot(state.link(), state.credentials(), ""));
  EXPECT_FALSE(host::note_collector_boot(state.link(), state.credentials(), "A"));
  EXPECT_FALSE(host::note_collector_boot(state.link(), state.credentials(), "A"));
  EXPECT_EQ(state.credentials().generation(), 3);
  EXPECT_TRUE(host::note_collector_boot(state.link(), state.credentials(), "B"));
  EXPECT_TRUE(state.credentials().matches("t", -1));
  EXPECT_TRUE(state.credentials().claim_expiry(3)) << "handled generation was reset";
}

TEST_F(HostStateTest, WindowWorkAndStreamIds) {
  add_stream("s1", "sidebar-42", 1);
  add_stream("s2", "sidebar-42", 1);
  add_stream("s3", "sidebar-7", 1);
  state.link().add_pending_request("r1", "sidebar-42", "draftgen", 1);
  state.link().add_pending_request("r2", "sidebar-7", "media", 2);
  // Both streams of sidebar-42 are cancelled and its request r1 is dropped, while sidebar-7's
  // stream and request remain. The returned count, 2, equals that label's streams.
  EXPECT_EQ(host::cancel_window_work(state.streams(), state.link(), "sidebar-42"), 2u);
  EXPECT_TRUE(fired("s1") && fired("s2"));
  EXPECT_FALSE(fired("s3"));
  EXPECT_EQ(state.link().find_pending_request("r1"), std::nullopt);
  EXPECT_EQ(state.link().find_pending_request("r2"),
            (host::PendingRequest{"sidebar-7", "media", 2}));
  // Unknown request ids give an empty kind.
  EXPECT_EQ(state.link().pending_request_kind("r9"), "");
  EXPECT_EQ(state.link().pending_request_label("r2"), "sidebar-7");

  // A replaced entry's signal closes without firing; the receiver still completes.
  auto first = async::CancelSignal::make();
  state.streams().add(
      "s3", StreamEntry{.label = "sidebar-7", .cancel = std::move(first.sender), .generation = 1});
  // This wait can complete only because the replaced entry's sender was dropped.
  runtime.block_on(receivers.at("s3").wait());
  EXPECT_FALSE(first.receiver.fired());
  // cancel fires the current entry's signal and removes it, so a second cancel of s3 finds
  // nothing.
  EXPECT_TRUE(state.streams().cancel("s3"));
  EXPECT_TRUE(first.receiver.fired());
  EXPECT_FALSE(state.streams().cancel("s3"));

  // Draining returns the one request left and empties the list.
  const auto drained = state.link().drain_pending_requests();
  ASSERT_EQ(drained.size(), 1u);
  EXPECT_EQ(drained[0].req_id, "r2");
  EXPECT_TRUE(state.link().drain_pending_requests().empty());
}

TEST_F(HostStateTest, AFinishedStreamRemovesOnlyItsOwnEntry) {
  // s1 is re-added for sidebar-8, so finishing with the first registration neither removes the
  // newer entry nor fires it.
  const auto first = add_stream("s1", "sidebar-7", 1);
  add_stream("s1", "sidebar-8", 1);
  state.streams().finish("s1", first);
  EXPECT_FALSE(fired("s1"));
  EXPECT_TRUE(state.streams().cancel("s1")) << "the later stream keeps its entry";

  const auto own = add_stream("s2", "sidebar-7", 1);
  state.streams().finish("s2", own);
  EXPECT_FALSE(state.streams().cancel("s2"));
}

TEST_F(HostStateTest, SnapshotBindingsAndCursor) {
  records::CollectorSnapshot snapshot;
  snapshot.valid = true;
  snapshot.bindings = {{42, "Wxid_A"}};
  // current_binding returns the wxid exactly as stored, "Wxid_A", and nothing for an unbound
  // process.
  state.link().store_snapshot(snapshot);
  state.link().set_events_cursor(57);
  EXPECT_EQ(state.link().current_binding(42), "Wxid_A");
  EXPECT_EQ(state.link().current_binding(43), std::nullopt);
  snapshot.bindings_stale = true;
  // lookup_binding gives nothing once bindings_stale is set.
  EXPECT_EQ(host::lookup_binding(snapshot, 42), std::nullopt);

  // Marking the collector unavailable invalidates the snapshot and forgets the events cursor.
  state.link().mark_collector_unavailable();
  EXPECT_FALSE(state.link().collector_snapshot().valid);
  EXPECT_EQ(state.link().read_events_cursor(), std::nullopt);
}

TEST_F(HostStateTest, PoisonedLocksGiveNeutralAnswers) {
  add_stream("s", "sidebar-1", 9);
  state.link().set_events_cursor(5);
  ASSERT_TRUE(state.credentials().store("t", Json::object(), 9));
  // With the credentials lock poisoned, revoke still cancels every stream (here one, at generation
  // 9 above 3). The token then reads as none and the generation as -1, store refuses, and A then B
  // boots behave like a first sighting followed by a switch.
  state.credentials().poison();
  EXPECT_EQ(host::revoke_credential(state.credentials(), state.streams(), 3), 1u)
      << "every stream is cancelled";
  EXPECT_EQ(state.credentials().current_token(), std::nullopt);
  EXPECT_EQ(state.credentials().generation(), -1);
  EXPECT_FALSE(state.credentials().store("u", Json::object(), 10));
  EXPECT_TRUE(host::note_collector_boot(state.link(), state.credentials(), "A") == false &&
              host::note_collector_boot(state.link(), state.credentials(), "B"));

  records::CollectorSnapshot valid;
  valid.valid = true;
  state.link().store_snapshot(valid);
  // A poisoned snapshot reads as invalid, and the cursor is still cleared afterwards.
  state.link().poison_snapshot();
  EXPECT_FALSE(state.link().collector_snapshot().valid);
  state.link().mark_collector_unavailable();
  EXPECT_EQ(state.link().read_events_cursor(), std::nullopt) << "the cursor is still forgotten";

  state.link().add_pending_request("r", "sidebar-1", "media", 1);
  // With the pending lock poisoned, draining yields nothing and lookups find nothing.
  state.link().poison_pending();
  EXPECT_TRUE(state.link().drain_pending_requests().empty());
  EXPECT_EQ(state.link().find_pending_request("r"), std::nullopt);
}

} // namespace
