// The embedded page in the real shell: two chat windows with a docked sidebar each, the
// development collector and backend, scripts run in the sidebar pages through the page probe.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "page_probe.hpp"
#include "page_steps.hpp"
#include "real_shell.hpp"
#include "recognition.hpp"
#include "web_processes.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace page_shell_test {
namespace {

using namespace std::chrono_literals;
using testing::UnorderedElementsAre;

// The two work accounts that the collector binds to the two chat windows' processes.
constexpr const char* first_account = "wxid_pagetest_a";
constexpr const char* second_account = "wxid_pagetest_b";

// One shell with its two sidebars, for the whole suite; a test may restart the shell.
class RealShellPage : public testing::Test {
protected:
  // All tests of the suite share one World. A failed assertion inside `start_shell` only returns
  // from that function, so the failure shows up in each test's `SetUp`.
  static void SetUpTestSuite() {
    world = std::make_unique<World>();
    start_shell();
  }
  static void TearDownTestSuite() { world.reset(); }
  void SetUp() override {
    // Checked before every test, including after a test has restarted the shell.
    ASSERT_TRUE(world->probe && world->sidebars.size() == 2) << "the shell did not start";
  }

  static void start_shell() {
    // Drops any connection to the previous shell before the new one starts.
    world->probe.reset();
    world->shell = std::make_unique<ShellProcess>(world->tree, world->backend.origin());
    // Waits until both chat windows have a sidebar of this shell's process before connecting; the
    // module only starts listening once a web view has emitted a load event.
    ASSERT_TRUE(within(60s, [] {
      return sidebars_of(*world->system, world->shell->pid()).size() == 2;
    })) << "the two sidebars did not show";
    auto probe = PageProbe::connect(world->tree.probe_port, 30s);
    ASSERT_TRUE(probe) << probe.error();
    world->probe.emplace(std::move(*probe));
    // Re-read after connecting; this list is the one the tests use.
    const auto sidebars = sidebars_of(*world->system, world->shell->pid());
    for (const auto sidebar : sidebars) {
      // Each sidebar must show a fully loaded app page before any test runs scripts in it.
      ASSERT_TRUE(world->probe->wait_for_app_page(sidebar, 30s)) << "a sidebar page did not load";
    }
    world->sidebars = sidebars;
  }

  static std::expected<Json, std::string> run(win::Handle sidebar, std::string_view body) {
    return world->probe->run(sidebar, body);
  }

  // Picks the sidebar whose top edge is at y 20, where the first chat window starts (the second
  // one starts at y 420). Answers nullopt when no sidebar is there.
  static std::optional<win::Handle> sidebar_beside_first_chat() {
    const auto found = std::ranges::find_if(world->sidebars, [](win::Handle sidebar) {
      const auto rect = world->system->window_rect(sidebar);
      return rect && rect->top == 20;
    });
    return found == world->sidebars.end() ? std::nullopt : std::optional(*found);
  }

  static testing::AssertionResult
  shows(win::Handle sidebar, const std::vector<std::string>& needles, std::chrono::seconds limit) {
    return page_shows(*world->probe, sidebar, needles, limit);
  }

  // Forgets the login kept by the sidebars and reloads the page of `sidebar`, which then starts
  // as a page that no one has logged in to.
  static void reload_without_login(win::Handle sidebar) {
    // The reload is deferred with a zero timeout so that this script can return its answer before
    // the page goes away. The marker on `window` does not survive the reload.
    const auto cleared = run(sidebar, R"JS(
      localStorage.clear();
      window.__probeBeforeReload = true;
      setTimeout(() => location.reload(), 0);
      return true;)JS");
    ASSERT_TRUE(cleared) << cleared.error();
    ASSERT_TRUE(within(30s, [&] {
      // Once the marker is gone, a new page has replaced the old one.
      const auto reloaded = run(sidebar, "return window.__probeBeforeReload === undefined;");
      return reloaded && *reloaded == true;
    })) << "the page did not reload";
    ASSERT_TRUE(shows(sidebar, {"登录 Dorl 工作台"}, 30s));
  }

  // A fresh login in the sidebar of the first chat, whose customer the collector then reports
  // once under `epoch`.
  static void log_in_beside_the_demo_chat(win::Handle sidebar, const std::string& epoch) {
    // Starting from the login screen makes the login a fresh one instead of reusing a stored
    // token.
    ASSERT_NO_FATAL_FAILURE(reload_without_login(sidebar));
    ASSERT_TRUE(log_in_as_demo(*world->probe, sidebar));
    // Announced after the login, so the newly loaded page receives the recognition for the first
    // chat's window, process and account.
    dev_collector::announce_recognition(world->collector,
                                        {.hwnd = world->first_chat.window(),
                                         .pid = world->first_chat.pid(),
                                         .account = first_account,
                                         .epoch = epoch,
                                         .wxid = demo_customer,
                                         .title = "林晓雨-老客户"},
                                        1);
  }

  // Members are built in order. The tree comes first, since the collector and the backend take
  // paths from it; then the two chat windows and the window system. `shell` stays empty until
  // `start_shell`. Destruction runs in reverse, so the probe and the shell go before the chat
  // windows, the backend and the tree.
  struct World {
    ShellTree tree{{first_account, second_account}};
    dev_collector::CollectorPeer collector{tree.ipc_json, "page-shell-token"};
    DevBackend backend{tree, demo_user, demo_password, first_account};
    win_test::ChatWindowProcess first_chat{
        {"--x", "20", "--y", "20", "--width", "500", "--height", "360"}};
    win_test::ChatWindowProcess second_chat{
        {"--x", "20", "--y", "420", "--width", "500", "--height", "360"}};
    std::unique_ptr<win::WindowSystem> system =
        win::x11::open_window_system(win_test::post_to_main_loop).value();
    std::unique_ptr<ShellProcess> shell;
    std::optional<PageProbe> probe;
    std::vector<win::Handle> sidebars;

    // Each chat process is bound to its own account, so the collector reports each window under
    // that account.
    World() {
      collector.bind(first_chat.pid(), first_account);
      collector.bind(second_chat.pid(), second_account);
    }
  };
  // Inline static, so the static suite hooks and every test share it without a separate
  // definition.
  static inline std::unique_ptr<World> world;
};

TEST_F(RealShellPage, StorageIsSharedBySidebarsAndOutlivesARestart) {
  const auto first = world->sidebars[0];
  const auto second = world->sidebars[1];
  // A real login of the demo account through the shell's proxy, kept as the page keeps it.
  const auto stored = run(first, R"JS(
    const bytes = (text) => new TextEncoder().encode(text);
    const base64 = (text) => btoa(String.fromCharCode(...bytes(text)));
    const hex = (buffer) => Array.from(new Uint8Array(buffer), (b) => b.toString(16).padStart(2, '0'));
    const digest = hex(await crypto.subtle.digest('SHA-256', bytes('demo-password'))).join('');
    const field = (name, value) =>
      ({ field: name, filename: '', contentType: 'text/plain; charset=utf-8', dataBase64: base64(value) });
    const answer = await window.__HOST_IPC__.invoke('http_request', {
      method: 'POST', path: '/api/login', query: {}, headers: { Accept: 'application/json' },
      timeoutMs: 20000, bodyKind: 'multipart', body: null,
      multipart: [field('username', 'demo'), field('password', digest)],
    });
    localStorage.setItem('token', answer.json.user.token);
    return localStorage.getItem('token');)JS");
  ASSERT_TRUE(stored) << stored.error();
  // The token must be a non-empty string; otherwise the sharing checks below would pass on two
  // empty values.
  ASSERT_TRUE(stored->is_string() && !stored->get<std::string>().empty()) << *stored;
  const auto token = *stored;
  // The second sidebar runs in the same shell, so seeing the first one's token there shows that
  // both pages share one storage.
  EXPECT_TRUE(within(10s, [&] {
    const auto seen = run(second, "return localStorage.getItem('token');");
    return seen && *seen == token;
  })) << "the second sidebar does not see the first one's storage";

  // The restart reuses `world`, so the checks below and any later tests run against the new shell
  // process.
  world->shell->stop();
  start_shell();
  // Both sidebars still hold the token after the restart, so the storage outlived the process.
  for (const auto sidebar : world->sidebars) {
    const auto kept = run(sidebar, "return localStorage.getItem('token');");
    ASSERT_TRUE(kept) << kept.error();
    EXPECT_EQ(*kept, token);
  }
  EXPECT_TRUE(std::filesystem::exists(world->tree.local / "VornikWin" / "sidebar" / "wv2"))
      << "the webview data lies in the default per-user folder";
}

TEST_F(RealShellPage, TheAppSchemeIsASecureContext) {
  const auto sidebar = world->sidebars.at(0);
  // `crypto.randomUUID` exists only in secure contexts, so getting a value also confirms the flag.
  const auto context = run(sidebar, R"JS(
    return { secure: isSecureContext, origin: location.origin, uuid: crypto.randomUUID() };)JS");
  ASSERT_TRUE(context) << context.error();
  EXPECT_EQ((*context)["secure"], true);
  EXPECT_EQ((*context)["origin"], "app://localhost");
  // Version 4 UUID form: the thirteenth hex digit is 4 and the variant digit is 8, 9, a or b.
  EXPECT_THAT((*context)["uuid"].get<std::string>(),
              testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-"
                                    "[0-9a-f]{12}"));

  // Writing to the clipboard needs a user gesture, so this goes through a real click.
  const auto copied = world->probe->run_on_click(sidebar, R"JS(
    await navigator.clipboard.writeText('客户 13812345678');
    return 'written';)JS");
  ASSERT_TRUE(copied) << copied.error();
  EXPECT_EQ(*copied, "written");
}

// A call whose arguments the shell cannot read is rejected as such, never left unanswered.
TEST_F(RealShellPage, EveryCallIsAnsweredEvenWhenItsArgumentsCannotBeRead) {
  // `settle` turns each rejection into an object, so one failed call does not stop the loop. The
  // first two argument sets hold a lone surrogate and an array nested 2000 levels deep; the third
  // is readable.
  const auto answers = run(world->sidebars.at(0), R"JS(
    const settle = (promise) =>
      promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));
    let deep = [];
    for (let i = 0; i < 2000; i++) deep = [deep];
    const calls = [{ text: 'lone \ud800 surrogate' }, { deep }, { text: 'readable' }];
    const answers = [];
    for (const args of calls) answers.push(await settle(window.__HOST_IPC__.invoke('no_such_command', args)));
    return answers;)JS");
  ASSERT_TRUE(answers) << answers.error();
  ASSERT_EQ(answers->size(), 3u) << *answers;
  // Both unreadable calls must be rejected with an "invalid args" error instead of staying
  // pending.
  for (const auto& unreadable : {(*answers)[0], (*answers)[1]}) {
    EXPECT_EQ(unreadable["ok"], false) << unreadable;
    EXPECT_THAT(unreadable["error"].get<std::string>(), testing::StartsWith("invalid args"));
  }
  // The readable call reaches command lookup and fails only because no such command exists.
  EXPECT_EQ((*answers)[2], Json({{"ok", false}, {"error", "Command no_such_command not found"}}));
}

TEST_F(RealShellPage, NewWindowsGoToTheDesktopOpenerAndThePageNeverLeaves) {
  const auto sidebar = world->sidebars.at(0);
  // The marker shows later that the same page was never replaced.
  ASSERT_TRUE(run(sidebar, "window.__probeMarker = 'still here'; return true;"));
  // Load events recorded from here on come from the attempts below.
  const auto loads_before = world->probe->loads(sidebar).value().size();

  // Each attempt tries a new window or a navigation away from the page, with http, https, file,
  // mailto, data and about addresses.
  const std::vector<std::string> attempts = {
      "return String(window.open('https://example.test/opened?a=1&b=2'));",
      "return String(window.open('file:///etc/hostname'));",
      R"JS(const link = document.createElement('a');
           link.href = 'http://example.test/blank'; link.target = '_blank';
           document.body.append(link); link.click(); link.remove(); return 'clicked';)JS",
      R"JS(const link = document.createElement('a');
           link.href = 'mailto:someone@example.test'; link.target = '_blank';
           document.body.append(link); link.click(); link.remove(); return 'clicked';)JS",
      R"JS(const link = document.createElement('a');
           link.href = 'https://example.test/same-window';
           document.body.append(link); link.click(); link.remove(); return 'clicked';)JS",
      "location.href = 'https://example.test/away'; return 'assigned';",
      "location.href = 'file:///etc/hostname'; return 'assigned';",
      "location.href = 'data:text/html,<p>away</p>'; return 'assigned';",
      "location.href = 'about:blank'; return 'assigned';",
  };
  for (const auto& attempt : attempts) {
    // Runs each attempt inside a real click, so every attempt acts with the user's gesture.
    const auto outcome = world->probe->run_on_click(sidebar, attempt);
    ASSERT_TRUE(outcome) << attempt << ": " << outcome.error();
    // `window.open` stringifies to "null" when it gives the page no window, and the test accepts
    // only that answer from it.
    EXPECT_THAT(outcome->get<std::string>(), testing::AnyOf("null", "clicked", "assigned"))
        << attempt;
  }
  // A frame load after the attempts: once it is done, the webview has decided on all of them.
  const auto framed = run(sidebar, R"JS(
    const frame = document.createElement('iframe');
    const loaded = new Promise((resolve) => frame.addEventListener('load', resolve));
    frame.src = 'data:text/html,<p>after</p>';
    document.body.append(frame);
    await loaded;
    frame.remove();
    const call = await window.__HOST_IPC__.invoke('host_info').then(() => 'answered', () => 'rejected');
    return window.__probeMarker + ' ' + location.href + ' ' + call;)JS");
  ASSERT_TRUE(framed) << framed.error();
  // The marker and the address are unchanged and the host still answers a call, so the page stayed
  // in place after all the attempts.
  EXPECT_EQ(*framed, "still here app://localhost/index.html answered");

  // Waits for both openings to be logged before the list is compared.
  EXPECT_TRUE(within(10s, [] { return world->tree.opened().size() >= 2; }));
  // Each address goes to an opener process of its own, so they may log in either order.
  EXPECT_THAT(world->tree.opened(), UnorderedElementsAre("https://example.test/opened?a=1&b=2",
                                                         "http://example.test/blank"));
  EXPECT_EQ(windows_of(*world->system, world->shell->pid()).size(), 2u) << "a window was opened";
  EXPECT_EQ(world->probe->views().value().size(), 2u) << "a web view was made";
  const auto loads = world->probe->loads(sidebar).value();
  // No load since `loads_before` reached "committed", so no navigation replaced the page.
  for (std::size_t at = loads_before; at < loads.size(); ++at) {
    EXPECT_FALSE(loads[at].get<std::string>().starts_with("committed")) << loads[at];
  }
}

TEST_F(RealShellPage, TheCollectorsRecognitionReachesTheSidebarOfItsChatWindow) {
  // The collector announces the first chat's window, so the listener must live in the sidebar
  // beside it.
  const auto beside_first_chat = sidebar_beside_first_chat();
  ASSERT_TRUE(beside_first_chat);
  // The listener resolves only on a "toolbar.recognition" payload. Awaiting the listen call
  // ensures the listener is registered before the collector announces, so the event cannot be
  // missed.
  const auto listening = run(*beside_first_chat, R"JS(
    const ipc = window.__HOST_IPC__;
    window.__probeRecognition = new Promise((resolve) => {
      const handler = ipc.transformCallback((event) => {
        if (event.payload.type === 'toolbar.recognition') resolve(event.payload.payload);
      });
      window.__probeListening = ipc.invoke('plugin:event|listen', { event: 'toolbar:host', handler });
    });
    return await window.__probeListening;)JS");
  ASSERT_TRUE(listening) << listening.error();

  dev_collector::announce_recognition(world->collector,
                                      {.hwnd = world->first_chat.window(),
                                       .pid = world->first_chat.pid(),
                                       .account = first_account,
                                       .epoch = "page-e2e-1",
                                       .wxid = demo_customer,
                                       .title = "林晓雨-老客户"},
                                      1);
  // Waits on the promise kept on `window`; the probe's 60-second receive timeout bounds the wait.
  const auto recognition = run(*beside_first_chat, "return await window.__probeRecognition;");
  ASSERT_TRUE(recognition) << recognition.error();
  EXPECT_EQ((*recognition)["state"], "succeeded");
  EXPECT_EQ((*recognition)["wxid"], demo_customer);
  EXPECT_EQ((*recognition)["lookup"], "ok");
  EXPECT_EQ((*recognition)["title"], "林晓雨-老客户");
  EXPECT_EQ((*recognition)["account"], first_account);
}

TEST_F(RealShellPage, WithoutAStoredLoginTheDockedSidebarShowsTheLoginScreen) {
  const auto sidebar = world->sidebars.at(1);
  // Stops the test when the page does not reload or does not show the login screen.
  ASSERT_NO_FATAL_FAILURE(reload_without_login(sidebar));
  const auto fields = run(sidebar, R"JS(
    return [...document.querySelectorAll('input')].map((input) => input.placeholder);)JS");
  ASSERT_TRUE(fields) << fields.error();
  // The login screen must offer both the account field and the password field, found by their
  // placeholders.
  EXPECT_THAT(*fields, testing::Contains("工作台账号"));
  EXPECT_THAT(*fields, testing::Contains("密码"));
}

TEST_F(RealShellPage, AfterLoggingInTheSidebarShowsTheRecognisedCustomerAndTheirOrders) {
  const auto sidebar = sidebar_beside_first_chat();
  ASSERT_TRUE(sidebar);
  ASSERT_NO_FATAL_FAILURE(log_in_beside_the_demo_chat(*sidebar, "page-e2e-login"));
  // The customer tool is the assistant; its data and assets pane holds the profile cards.
  ASSERT_TRUE(shows(*sidebar, {"客户专属只读 AI 咨询", demo_customer}, 60s));
  // The reloaded page was told the chat's earlier read first, so the customer's cards may still
  // be loading again for the new one.
  ASSERT_TRUE(script_comes_true(*world->probe, *sidebar, R"JS(
    const buttons = [...document.querySelectorAll('button')];
    const assets = buttons.find((button) => button.textContent.trim() === '资料与资产');
    assets?.click();
    return assets !== undefined;)JS",
                                30s))
      << "no button opens the data and assets pane";
  // The profile cards' texts must show once the pane is open.
  EXPECT_TRUE(shows(*sidebar, {"林晓雨", "手机号", "13812345678", "实付"}, 60s));

  // Back from the pane, the tool switch shows again.
  const auto back = run(*sidebar, R"JS(
    document.querySelector('button[aria-label="返回"]').click();
    return true;)JS");
  ASSERT_TRUE(back) << back.error();
  // The tool switch's tab returns only after the pane has closed.
  ASSERT_TRUE(within(30s, [&] {
    const auto tab = run(*sidebar, R"JS(
      return document.querySelector('[role="tab"][aria-label="订单信息"]') !== null;)JS");
    return tab && *tab == true;
  })) << "the tool switch did not come back";
  // Switches tools with a real click on the page.
  const auto switched = world->probe->run_on_click(*sidebar, R"JS(
    document.querySelector('[role="tab"][aria-label="订单信息"]').click();
    return true;)JS");
  ASSERT_TRUE(switched) << switched.error();
  // The orders tool must list the demo order and its state.
  EXPECT_TRUE(shows(*sidebar, {"DD20261208000", "已完成"}, 60s));
}

// The collector reports a chat once, when it changes: a sidebar whose web process died comes
// back on that chat's customer from what the shell still holds.
TEST_F(RealShellPage, AfterItsWebProcessDiesTheSidebarComesBackOnItsCustomer) {
  const auto sidebar = sidebar_beside_first_chat();
  ASSERT_TRUE(sidebar);
  ASSERT_NO_FATAL_FAILURE(log_in_beside_the_demo_chat(*sidebar, "page-e2e-crash"));
  ASSERT_TRUE(shows(*sidebar, {"林晓雨-老客户", demo_customer}, 60s));
  const auto marked = run(*sidebar, "window.__probeBeforeCrash = true; return true;");
  ASSERT_TRUE(marked) << marked.error();

  // The kill must find at least one web process of the shell; otherwise nothing crashed.
  ASSERT_FALSE(test_support::kill_web_processes(static_cast<pid_t>(world->shell->pid())).empty());
  // When the marker is gone, the page has been loaded again in a new web process.
  ASSERT_TRUE(within(60s, [&] {
    const auto reloaded = run(*sidebar, "return window.__probeBeforeCrash === undefined;");
    return reloaded && *reloaded == true;
  })) << "the page did not come back";
  // The collector does not announce the chat again, so the customer can only come back from what
  // the shell still holds.
  EXPECT_TRUE(shows(*sidebar, {"林晓雨-老客户", demo_customer}, 30s));
}

// The collapsed sidebar is a square whose tooltip the engine draws in a window of its own; once
// the operator has pressed it and the sidebar is wide again, no tooltip of it stays on screen.
TEST_F(RealShellPage, AfterCollapsingAndExpandingNoTooltipStaysBehind) {
  const auto sidebar = sidebar_beside_first_chat();
  ASSERT_TRUE(sidebar);
  // On the left of its chat window, the sidebar expands leftwards from the square, away from the
  // pointer that pressed it.
  ASSERT_EQ(world->first_chat.command("move 760 20"), "ok");
  // The destructor moves the chat window back to (20, 20) even when an assertion below ends the
  // test early. Later tests then still find the sidebar where `sidebar_beside_first_chat` looks
  // for it.
  struct MovedBack {
    ~MovedBack() { world->first_chat.command("move 20 20"); }
  } moved_back;
  const auto rect = [&] { return world->system->window_rect(*sidebar).value(); };
  // A right edge at or left of x 760 means the sidebar now docks on the chat's left.
  ASSERT_TRUE(within(30s, [&] { return rect().right <= 760; })) << "the sidebar stayed right";
  const auto width = [&] { return rect().width(); };
  // The expanded width, which must come back exactly after the sidebar expands.
  const auto wide = width();
  ASSERT_TRUE(script_comes_true(*world->probe, *sidebar, R"JS(
    const collapse = document.querySelector('button[aria-label="收起侧边栏"]');
    collapse?.click();
    return collapse !== null;)JS",
                                30s));
  // A width under 100 pixels counts as the collapsed square.
  ASSERT_TRUE(within(30s, [&] { return width() < 100; })) << "the sidebar did not collapse";
  const auto square = world->system->window_rect(*sidebar).value();
  // The square's centre, in coordinates relative to the sidebar window.
  const int middle_x = square.width() / 2;
  const int middle_y = square.height() / 2;

  // The pointer comes onto the square and rests there, a pixel at a time, until the tooltip shows.
  int step = 0;
  ASSERT_TRUE(within(10s, [&] {
    if (shown_tooltips() > 0) {
      return true;
    }
    // Moves the pointer on ticks 1, 21, 41 and so on. The x offset step % 3 - 1 cycles through 0,
    // -1 and +1 (1 % 3 - 1 = 0, 21 % 3 - 1 = -1, 41 % 3 - 1 = 1), so each move lands on a
    // different pixel next to the centre.
    if (++step % 20 == 1) {
      move_pointer(*sidebar, middle_x + step % 3 - 1, middle_y);
    }
    return false;
  })) << "the square showed no tooltip";
  // The press comes while the tooltip is on screen, which is the case this test checks.
  ASSERT_TRUE(click(*sidebar, middle_x, middle_y));
  ASSERT_TRUE(within(30s, [&] { return width() == wide; })) << "the sidebar did not expand";
  // The collapse button shows again once the page has drawn the wide sidebar.
  ASSERT_TRUE(script_comes_true(*world->probe, *sidebar, R"JS(
    return document.querySelector('button[aria-label="收起侧边栏"]') !== null;)JS",
                                30s));
  // Long enough for the toolkit's tooltip delay several times over.
  std::this_thread::sleep_for(2s);
  // No tooltip window may remain after the wait.
  EXPECT_EQ(shown_tooltips(), 0);
}

} // namespace
} // namespace page_shell_test
