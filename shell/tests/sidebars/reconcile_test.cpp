// The reconcile pass on the in-memory framework and window system, with a loopback collector
// whose bindings decide which chat processes are admitted.
#include "shell/reconcile.hpp"

#include "collector_bodies.hpp"
#include "collector_peer.hpp"
#include "host/link/event_feed.hpp"
#include "host/link/snapshot.hpp"
#include "main/host_link.hpp"
#include "memory_app.hpp"
#include "per_user_folder.hpp"
#include "records/paths.hpp"
#include "shell/options.hpp"
#include "shell/whitelist.hpp"
#include "test_runtime.hpp"
#include "win/memory/memory_window_system.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::json;
using shell::SidebarCreateRequest;
using namespace std::chrono_literals;

// Process id under which the constructor names the sidebar image and every sidebar window is
// registered; it stays below the chat pids the tests use, which start at 2.
constexpr std::uint32_t sidebar_process = 1;

// A complete desktop per test or per case: the application wired to in-memory windows, shell and
// host state, options and whitelist, plus a loopback collector peer. Cases build a fresh one each
// so that no state leaks between them.
struct Desktop {
  // Every shared state is handed to the builder before the application is emplaced, so the pass
  // can later look up what was managed here, such as the HostLink that manage_host registered.
  Desktop() {
    framework::Builder builder;
    builder.manage(shell_state);
    startup::manage_host(builder, host_state);
    builder.manage(options);
    builder.manage(whitelist);
    builder.manage<win::WindowSystem>(windows);
    app.emplace(std::move(builder));
    windows->set_image_name(sidebar_process, "vornik-sidebar");
  }

  // Destroys posted to the main thread hold the application: run them first.
  ~Desktop() { app->backend.pump(); }

  // Adds a top-level window for pid with the given title and image name and returns its handle;
  // requests name that handle as target_hwnd. The defaults are what most tests use as a chat
  // client.
  win::Handle chat_window(std::uint32_t pid, std::u16string title = u"\u5FAE\u4FE1",
                          std::string image = "weixin.exe") {
    windows->set_image_name(pid, std::move(image));
    return windows->add_window({.pid = pid, .title = std::move(title)});
  }

  // Drives the collector refresh to completion on the test runtime. Tests call it after bind,
  // unbind or scripting the peer, because the pass reads only the snapshot this refresh stores.
  void refresh() {
    ASSERT_EQ(test_support::test_runtime().block_on(host::refresh_collector_state(*host_state)),
              host::RefreshOutcome::applied);
  }

  // One pass; the creation requests it sent, in order.
  std::vector<SidebarCreateRequest> reconcile() {
    // The fixture keeps the only sender outside the pass. Dropping it right after the pass closes
    // the channel, which is what ends the drain loop below instead of waiting for more requests.
    auto [sender, receiver] = concurrency::make_channel<SidebarCreateRequest>();
    // The pass takes its time from the manual clock, so clock.advance alone decides the block and
    // lost-time rules in the tests.
    shell::reconcile_sidebars(app->app, *shell_state, *app->app.state<shell::HostLink>(),
                              test_support::test_runtime(), clock.monotonic_now(), sender);
    { [[maybe_unused]] auto closed = std::move(sender); }
    std::vector<SidebarCreateRequest> requests;
    while (auto request = receiver.receive()) {
      requests.push_back(std::move(*request));
    }
    return requests;
  }

  // As the sidebar window thread does it: the window, then the entry, then the claim ended.
  void create(const SidebarCreateRequest& request) {
    // Entry first, claim ended second: ACreationFinishingMidPassIsNotRequestedAgain depends on a
    // label never being both unclaimed and without an entry.
    register_sidebar(request);
    shell_state->sidebars.end_claim(request.label);
  }

  // Opens the page window and listens on "toolbar:host" so that its emissions are recorded for
  // inits(). It then builds the entry from the current collector snapshot, with capabilities and
  // the admitted account, and gives it a 400x600 window under sidebar_process.
  void register_sidebar(const SidebarCreateRequest& request) {
    app->window(request.label);
    EXPECT_TRUE(app->backend.listen(request.label, "toolbar:host").answer.get().ok);
    const auto snapshot = host_state->link().collector_snapshot();
    auto entry =
        shell::new_sidebar_entry(request.label, request.pid, false, shell_state->next_seq(), clock);
    entry.sidebar_hwnd = windows->add_window({.pid = sidebar_process, .rect = {0, 0, 400, 600}});
    entry.target_hwnd = request.target_hwnd;
    entry.caps = records::host_capabilities(snapshot);
    // A process that is not admitted gets an empty account rather than no entry, which is how
    // sidebar(30, "stranger") still produces an entry.
    entry.wxid = shell::admitted_wxid(snapshot, *whitelist, request.pid).value_or("");
    shell_state->sidebars.put(request.label, std::move(entry));
  }

  // A bound chat process with its sidebar; answers its chat window.
  win::Handle sidebar(std::uint32_t pid, const std::string& wxid) {
    const auto hwnd = chat_window(pid);
    peer.bind(pid, wxid);
    refresh();
    create({.label = shell::sidebar_label(pid), .target_hwnd = hwnd, .pid = pid});
    return hwnd;
  }

  // Blocks the label from now. AFailedCreationBlocksItsProcessForThirtySeconds shows the block
  // still holds 10s later and has ended 31s later.
  void fail(const std::string& label) {
    shell_state->sidebars.block_label(label, clock.monotonic_now());
  }

  std::optional<shell::SidebarEntry> entry(const std::string& label) {
    return shell_state->sidebars.peek(label);
  }

  // Tests compare this value before and after a pass to count announcements and removals: one step
  // per init sent or entry removed.
  std::int64_t generation() { return shell_state->sidebars.generation_value(); }

  // "serviceWxId" of every "toolbar.init" the page received, in order.
  std::vector<std::string> inits(const std::string& label) const {
    std::vector<std::string> ids;
    for (const auto& envelope : app->emitted(label)) {
      if (envelope["type"] == "toolbar.init") {
        ids.push_back(envelope["payload"]["serviceWxId"]);
      }
    }
    return ids;
  }

  // Pumps first so that destroys posted to the main thread have run before the window is looked
  // up.
  bool window_exists(const std::string& label) {
    app->backend.pump();
    return app->backend.window(label).has_value();
  }

  bool visible(win::Handle hwnd) const { return windows->window(hwnd)->visible; }

  // Counts over the whole call log, so an unchanged count proves a later pass issued no further
  // hide.
  std::size_t hides(win::Handle hwnd) const {
    std::size_t count = 0;
    for (const auto& call : windows->calls()) {
      const auto* show = std::get_if<win::memory::ShowCall>(&call);
      count += show && show->window == hwnd && show->command == win::ShowCommand::hide;
    }
    return count;
  }

  // The "/local/cancel" bodies, once `count` arrived (the requests run as tasks of their own).
  std::set<Json> cancels(std::size_t count) const {
    const auto bodies = framework_test::collector_bodies(peer, "/local/cancel", count);
    return {bodies.begin(), bodies.end()};
  }

  PerUserFolder folder;
  // Declared before shell_state, which is constructed from it; members initialise in declaration
  // order, so moving this below would hand ShellState an unbuilt clock.
  concurrency::ManualClock clock{concurrency::MonotonicTime{100h}, concurrency::WallTime{}};
  std::shared_ptr<win::memory::MemoryWindowSystem> windows =
      std::make_shared<win::memory::MemoryWindowSystem>();
  std::shared_ptr<shell::Options> options = std::make_shared<shell::Options>();
  std::shared_ptr<shell::ShellState> shell_state =
      std::make_shared<shell::ShellState>(shell::ToolbarPrefs{}, clock);
  std::shared_ptr<host::HostState> host_state =
      std::make_shared<host::HostState>(test_support::test_runtime());
  // Enabled and loaded, so admission depends only on bindings. wxid_a to wxid_e serve as distinct
  // accounts in the room cases, and kf_2024 serves the suffix case of the rebind test.
  std::shared_ptr<shell::WhitelistStore> whitelist = std::make_shared<shell::WhitelistStore>(
      shell::Whitelist{.wxids = {"wxid_a", "wxid_b", "wxid_c", "wxid_d", "wxid_e", "kf_2024"},
                       .enabled = true,
                       .status = shell::WhitelistStatus::loaded});
  // Optional so that it can be emplaced in the constructor body once the builder holds every
  // state.
  std::optional<framework_test::MemoryApp> app;
  dev_collector::CollectorPeer peer{records::ipc_json_path(), "peer-token"};
};

struct Reconcile : testing::Test, Desktop {};

// Pid 20's binding " WXID_B_00ff " is admitted as wxid_b after normalisation. Pid 40's "stranger"
// is not listed, and pid 50 is never bound, so only two requests come back, with 20's
// default-titled window ranked ahead of 30's "Chat".
TEST_F(Reconcile, AdmittedChatProcessesAreRequestedBestFirst) {
  const auto plain = chat_window(30, u"Chat");
  const auto titled = chat_window(20);
  chat_window(40);
  chat_window(50);
  peer.bind(30, "wxid_a");
  peer.bind(20, " WXID_B_00ff ");
  peer.bind(40, "stranger");
  refresh();

  const auto requests = reconcile();
  EXPECT_EQ(requests, (std::vector<SidebarCreateRequest>{
                          {.label = "sidebar-20", .target_hwnd = titled, .pid = 20},
                          {.label = "sidebar-30", .target_hwnd = plain, .pid = 30}}));
  // The first pass claimed both labels and nothing has ended those claims, so the second pass has
  // nothing to ask for.
  EXPECT_TRUE(reconcile().empty()) << "claimed labels are not asked for again";

  for (const auto& request : requests) {
    create(request);
  }
  // Both labels now have entries, so nothing is requested. No init is sent because account and
  // capabilities still match what the entries were created with.
  EXPECT_TRUE(reconcile().empty());
  EXPECT_EQ(entry("sidebar-20")->target_hwnd, titled);
  EXPECT_FALSE(entry("sidebar-30")->lost_since);
  EXPECT_EQ(inits("sidebar-20"), std::vector<std::string>{}) << "nothing changed";
}

// The limit counts entries and in-flight claims together. For example, two sidebars plus three
// waiting processes yield two requests (2 + 2 = 4), and five claims with no entries yield none.
TEST(ReconcileRoom, NeverMoreThanFourSidebars) {
  struct Case {
    const char* name;
    std::size_t sidebars;
    bool one_lost;
    std::size_t in_flight;
    std::size_t waiting;
    std::size_t requested;
  };
  const Case cases[] = {
      {"four sidebars", 4, false, 0, 1, 0},
      {"three and one creation in flight", 3, false, 1, 1, 0},
      {"two sidebars", 2, false, 0, 3, 2},
      {"a lost sidebar still counts", 3, true, 0, 2, 1},
      {"more claims than room", 0, false, 5, 1, 0},
  };
  const std::string accounts[] = {"wxid_a", "wxid_b", "wxid_c", "wxid_d", "wxid_e"};
  for (const auto& c : cases) {
    Desktop desk;
    for (std::uint32_t i = 0; i < c.sidebars; ++i) {
      const auto hwnd = desk.sidebar(10 + i, accounts[i]);
      // Destroying the first chat window makes its entry lost rather than removed, and it still
      // takes a place.
      if (c.one_lost && i == 0) {
        desk.windows->destroy_window(hwnd);
      }
    }
    for (std::uint32_t i = 0; i < c.in_flight; ++i) {
      // Pids from 900 have no windows; these claims only stand for creations in progress.
      desk.shell_state->sidebars.claim(shell::sidebar_label(900 + i), desk.clock.monotonic_now());
    }
    // Waiting processes rank above the sidebars' own, so that the limit of the enumeration
    // does not hide them.
    for (std::uint32_t i = 0; i < c.waiting; ++i) {
      // Waiting pids 2, 3 and 4 take accounts from the end of the list (wxid_e, wxid_d, wxid_c).
      // In every case they therefore differ from the sidebars' accounts, which are taken from the
      // front.
      desk.chat_window(2 + i);
      desk.peer.bind(2 + i, accounts[4 - i]);
    }
    desk.refresh();
    EXPECT_EQ(desk.reconcile().size(), c.requested) << c.name;
  }
}

TEST_F(Reconcile, AFailedCreationBlocksItsProcessForThirtySeconds) {
  chat_window(20);
  peer.bind(20, "wxid_a");
  refresh();
  ASSERT_EQ(reconcile().size(), 1u);
  fail("sidebar-20");

  // 10s after the failure the label is still blocked; 31s after it, past thirty seconds, it is
  // requested again.
  clock.advance(10s);
  EXPECT_TRUE(reconcile().empty());
  clock.advance(21s);
  EXPECT_EQ(reconcile().size(), 1u);
}

// Each case withdraws admission differently: a failed endpoint, lost bindings, unlisted accounts
// or a disabled whitelist. Every case must end the same way: no entries, one init with an empty
// account per page, closed windows, two generation steps and one cancel per pid naming its chat
// window.
TEST(ReconcileAdmission, ProcessesNoLongerAdmittedAreTornDown) {
  struct Case {
    const char* name;
    void (*withdraw)(Desktop&);
  };
  const Case cases[] = {
      {"bindings stale",
       [](Desktop& desk) { desk.peer.script_always("/local/bindings", {.status = 500}); }},
      {"state stale",
       [](Desktop& desk) { desk.peer.script_always("/local/state", {.status = 500}); }},
      {"bindings gone",
       [](Desktop& desk) {
         desk.peer.unbind(20);
         desk.peer.unbind(30);
       }},
      {"accounts not listed",
       [](Desktop& desk) {
         desk.peer.bind(20, "stranger");
         desk.peer.bind(30, "wxid_z");
       }},
      {"whitelist disabled", [](Desktop& desk) { desk.whitelist->lock()->enabled = false; }},
  };
  for (const auto& c : cases) {
    Desktop desk;
    const auto first = desk.sidebar(20, "wxid_a");
    const auto second = desk.sidebar(30, "wxid_b");
    const auto before = desk.generation();
    c.withdraw(desk);
    desk.refresh();

    EXPECT_TRUE(desk.reconcile().empty()) << c.name;
    for (const auto* label : {"sidebar-20", "sidebar-30"}) {
      EXPECT_EQ(desk.entry(label), std::nullopt) << c.name << " " << label;
      EXPECT_EQ(desk.inits(label), std::vector<std::string>{""}) << c.name << " " << label;
    }
    for (const auto* label : {"sidebar-20", "sidebar-30"}) {
      EXPECT_FALSE(desk.window_exists(label)) << c.name << " " << label;
    }
    EXPECT_EQ(desk.generation(), before + 2) << c.name;
    EXPECT_EQ(desk.cancels(2),
              (std::set<Json>{{{"hwnd", first}, {"pid", 20}}, {{"hwnd", second}, {"pid", 30}}}))
        << c.name;
  }
}

TEST_F(Reconcile, AMinimisedChatWindowIsLostAndFoundAgain) {
  const auto chat = sidebar(20, "wxid_a");
  const auto side = *entry("sidebar-20")->sidebar_hwnd;
  const auto lost_at = clock.monotonic_now();
  // lost_since records the time of the first loss, taken here before the pass runs.
  windows->minimise(chat);
  reconcile();
  EXPECT_EQ(entry("sidebar-20")->lost_since, lost_at);
  EXPECT_FALSE(visible(side));

  // Shown again meanwhile: every run hides it, and the first lost time stays.
  windows->update(side, [](win::memory::WindowSpec& spec) { spec.visible = true; });
  clock.advance(5s);
  reconcile();
  EXPECT_EQ(entry("sidebar-20")->lost_since, lost_at);
  EXPECT_FALSE(visible(side));
  // Two hides: one when the window was first lost, one after it was shown again; the second pass
  // keeps the original lost time.
  EXPECT_EQ(hides(side), 2u);
  reconcile();
  EXPECT_EQ(hides(side), 2u) << "a hidden sidebar is not hidden again";

  windows->restore(chat);
  reconcile();
  const auto found = entry("sidebar-20");
  EXPECT_EQ(found->lost_since, std::nullopt);
  EXPECT_EQ(found->target_hwnd, chat);
  EXPECT_EQ(found->wxid, "wxid_a");
  // Finding the window again sends no cancel, unlike removal or a changed account.
  EXPECT_EQ(peer.requests_to("/local/cancel").size(), 0u);

  // Where the desktop keeps an iconified window's geometry, it stays followed.
  windows->minimise(chat, true);
  reconcile();
  EXPECT_EQ(entry("sidebar-20")->lost_since, std::nullopt);
}

TEST_F(Reconcile, AnEntryLostLongerThanHalfAnHourIsRemoved) {
  const auto chat = sidebar(20, "wxid_a");
  // A pending request tied to the label; removal must drop it.
  host_state->link().add_pending_request("r1", "sidebar-20", "draftgen", 1);
  windows->destroy_window(chat);
  reconcile();
  const auto before = generation();

  // At exactly 1800s the entry survives and generation is unchanged; one nanosecond more removes
  // it.
  clock.advance(1800s);
  reconcile();
  EXPECT_TRUE(entry("sidebar-20"));
  EXPECT_EQ(generation(), before);

  clock.advance(1ns);
  EXPECT_TRUE(reconcile().empty());
  EXPECT_EQ(entry("sidebar-20"), std::nullopt);
  EXPECT_EQ(generation(), before + 1);
  EXPECT_FALSE(host_state->link().find_pending_request("r1"));
  EXPECT_EQ(cancels(1), (std::set<Json>{{{"hwnd", chat}, {"pid", 20}}}));
  // Removal for loss sends no init, unlike removal for withdrawn admission.
  EXPECT_EQ(inits("sidebar-20"), std::vector<std::string>{});
  EXPECT_FALSE(window_exists("sidebar-20"));
}

TEST_F(Reconcile, ANewMainWindowOfTheSameProcessIsFollowed) {
  const auto old_window = sidebar(20, "wxid_a");
  // Sets placement on the entry so the test can see whether following a window resets it.
  const auto placed = [&](bool once) {
    shell_state->sidebars.update("sidebar-20", [&](shell::SidebarEntry& followed) {
      followed.placed_once = once;
      followed.placed = shell::PlacedRect{800, 0, 400, 600};
    });
  };
  placed(true);
  reconcile();
  EXPECT_TRUE(entry("sidebar-20")->placed_once) << "the same window keeps its placement";

  windows->destroy_window(old_window);
  // Same pid, new handle: the entry retargets and clears placed_once, placed and lost_since,
  // instead of producing a new request.
  const auto new_window = chat_window(20);
  EXPECT_TRUE(reconcile().empty());
  const auto followed = entry("sidebar-20");
  EXPECT_EQ(followed->target_hwnd, new_window);
  EXPECT_FALSE(followed->placed_once);
  EXPECT_EQ(followed->placed, std::nullopt);
  EXPECT_EQ(followed->lost_since, std::nullopt);
}

TEST(ReconcileRebind, AChangedAccountIsAnnouncedOnce) {
  struct Case {
    const char* name;
    std::string held;
    std::string bound;
    std::vector<std::string> inits;
    std::string wxid;
    bool quieted;
  };
  // held is the account the entry holds before the pass and bound is the collector's binding.
  // quieted cases, where a non-empty held account is replaced, must drop the pending request and
  // send one cancel. "KF_2024_0001" normalises to kf_2024, so holding kf_2024 already sends
  // nothing.
  const Case cases[] = {
      {"another account", "wxid_a", "wxid_b", {"wxid_b"}, "wxid_b", true},
      // Normalised once: "kf_2024" must not lose a second suffix on the way to the page.
      {"an account with a suffix", "wxid_a", "KF_2024_0001", {"kf_2024"}, "kf_2024", true},
      {"a first account", "", "wxid_b", {"wxid_b"}, "wxid_b", false},
      {"the same account", "kf_2024", "KF_2024_0001", {}, "kf_2024", false},
  };
  for (const auto& c : cases) {
    Desktop desk;
    const auto chat = desk.sidebar(20, c.bound);
    desk.shell_state->sidebars.update("sidebar-20",
                                      [&](shell::SidebarEntry& e) { e.wxid = c.held; });
    desk.host_state->link().add_pending_request("r1", "sidebar-20", "draftgen", 1);
    const auto before = desk.generation();

    EXPECT_TRUE(desk.reconcile().empty()) << c.name;
    EXPECT_EQ(desk.inits("sidebar-20"), c.inits) << c.name;
    EXPECT_EQ(desk.entry("sidebar-20")->wxid, c.wxid) << c.name;
    // One generation step per init sent, none when the account did not change.
    EXPECT_EQ(desk.generation(), before + (c.inits.empty() ? 0 : 1)) << c.name;
    EXPECT_TRUE(desk.window_exists("sidebar-20")) << c.name;
    EXPECT_EQ(!desk.host_state->link().find_pending_request("r1"), c.quieted) << c.name;
    if (c.quieted) {
      EXPECT_EQ(desk.cancels(1), (std::set<Json>{{{"hwnd", chat}, {"pid", 20}}})) << c.name;
    }
  }
}

TEST_F(Reconcile, ACapabilityChangeReannouncesEverySidebar) {
  sidebar(20, "wxid_a");
  sidebar(30, "wxid_b");
  const auto before = generation();
  peer.set_readiness(
      Json{{"recognize", false}, {"draftgen", true}, {"media", true}, {"upgrade", true}});
  refresh();
  const auto caps = records::host_capabilities(host_state->link().collector_snapshot());
  ASSERT_NE(entry("sidebar-20")->caps, caps);

  // Two passes but one init per sidebar: once caps are stored, the second pass sees no change, so
  // generation rises by exactly two.
  reconcile();
  reconcile();
  for (const auto& [label, wxid] :
       {std::pair{"sidebar-20", "wxid_a"}, std::pair{"sidebar-30", "wxid_b"}}) {
    EXPECT_EQ(entry(label)->caps, caps) << label;
    EXPECT_EQ(inits(label), std::vector<std::string>{wxid}) << label;
  }
  EXPECT_EQ(generation(), before + 2);
}

TEST_F(Reconcile, TheAnchorProcessReplacesTheChatClientNames) {
  chat_window(20, u"\u5FAE\u4FE1", "weixin.exe");
  chat_window(30, u"\u5FAE\u4FE1", "WeChat.exe");
  const auto anchor = chat_window(40, u"Stand-in", "stand-in-chat");
  for (const std::uint32_t pid : {20, 30, 40}) {
    peer.bind(pid, "wxid_a");
  }
  refresh();
  // With an anchor process set, only windows of that image are chat targets. Pids 20 and 30 are
  // bound and admitted, yet they are not requested.
  options->anchor_process = "stand-in-chat";
  EXPECT_EQ(reconcile(), (std::vector<SidebarCreateRequest>{
                             {.label = "sidebar-40", .target_hwnd = anchor, .pid = 40}}));
}

TEST(ReconcilePoisoned, APoisonedLockEndsTheRunUnchanged) {
  const std::pair<const char*, void (*)(shell::ShellState&)> cases[] = {
      {"label claims", [](shell::ShellState& state) { state.sidebars.poison_claims(); }},
      {"entries", [](shell::ShellState& state) { state.sidebars.poison_entries(); }},
  };
  for (const auto& [name, poison] : cases) {
    Desktop desk;
    // Builds three situations at once: a lost sidebar (its chat window destroyed), one whose
    // account is not admitted ("stranger"), and a waiting admitted process. A poisoned lock must
    // leave all three untouched: no lost mark, no removal, no request and no claim.
    desk.windows->destroy_window(desk.sidebar(20, "wxid_a"));
    desk.sidebar(30, "stranger");
    desk.chat_window(40);
    desk.peer.bind(40, "wxid_b");
    desk.refresh();
    poison(*desk.shell_state);

    EXPECT_TRUE(desk.reconcile().empty()) << name;
    EXPECT_EQ(desk.entry("sidebar-20")->lost_since, std::nullopt) << name;
    EXPECT_TRUE(desk.entry("sidebar-30")) << name;
    EXPECT_TRUE(desk.shell_state->sidebars.hold_claims()->claimed.empty()) << name;
  }
}

// A creation that ends while the pass reads the claims and the entries: inserted after the pass
// has passed the entries and unclaimed before it reads the claims, it would look free.
TEST_F(Reconcile, ACreationFinishingMidPassIsNotRequestedAgain) {
  const auto chat = chat_window(20);
  peer.bind(20, "wxid_a");
  refresh();
  const SidebarCreateRequest request{.label = "sidebar-20", .target_hwnd = chat, .pid = 20};
  shell_state->sidebars.claim(request.label, clock.monotonic_now());

  std::vector<SidebarCreateRequest> requested;
  std::thread pass;
  {
    // Holding the claims lock makes the pass wait at the claims. The entry is then inserted, and
    // the claim erased, before the lock is released.
    const auto claims = shell_state->sidebars.hold_claims();
    pass = std::thread([&] { requested = reconcile(); });
    // Lets the pass reach the claims; wherever it waits, the outcome must be the same.
    std::this_thread::sleep_for(100ms);
    register_sidebar(request);
    claims->claimed.erase(request.label);
  }
  pass.join();
  EXPECT_TRUE(requested.empty());
  EXPECT_TRUE(entry("sidebar-20"));
}

TEST_F(Reconcile, AClaimIsFreedWhenNoThreadTakesTheRequest) {
  chat_window(20);
  peer.bind(20, "wxid_a");
  refresh();
  {
    // The receiver is dropped before the pass, so no thread can take the request.
    auto [sender, receiver] = concurrency::make_channel<SidebarCreateRequest>();
    { [[maybe_unused]] auto gone = std::move(receiver); }
    shell::reconcile_sidebars(app->app, *shell_state, *app->app.state<shell::HostLink>(),
                              test_support::test_runtime(), clock.monotonic_now(), sender);
  }
  // The claim the pass made is released again and the label is not put into released, so a later
  // pass may request it at once.
  const auto claims = shell_state->sidebars.claims().value();
  EXPECT_TRUE(claims.claimed.empty());
  EXPECT_TRUE(claims.released.empty()) << "the label is not blocked";
}

} // namespace
