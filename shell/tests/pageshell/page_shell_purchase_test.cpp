// The purchase assistant in the real shell: one chat window with its docked sidebar, the
// development collector and backend. The operator logs in through the page, the collector
// recognises the demo customer, the operator asks the purchase agent for an order in the "ai"
// tool, the agent's turn streams in through `http_stream` up to its confirmation card, and the
// submitted order comes back as a success card that the backend holds too.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "page_probe.hpp"
#include "real_shell.hpp"
#include "recognition.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace page_shell_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* work_account = "wxid_purchase_a";
constexpr const char* demo_user = "demo";
constexpr const char* demo_password = "demo-password";
constexpr const char* demo_customer = "wxid_7lxy2024demo";

class RealShellPurchase : public testing::Test {
protected:
  RealShellPurchase() { collector.bind(chat.pid(), work_account); }

  void SetUp() override {
    shell = std::make_unique<ShellProcess>(tree, backend.origin());
    ASSERT_TRUE(within(60s, [&] { return sidebars_of(*system, shell->pid()).size() == 1; }))
        << "the sidebar did not show";
    sidebar = sidebars_of(*system, shell->pid()).front();
    auto connected = PageProbe::connect(tree.probe_port, 30s);
    ASSERT_TRUE(connected) << connected.error();
    probe.emplace(std::move(*connected));
    ASSERT_TRUE(probe->wait_for_app_page(sidebar, 30s)) << "the sidebar page did not load";
  }

  std::expected<Json, std::string> run(std::string_view body) { return probe->run(sidebar, body); }

  // Whether `script` comes to answer true within `limit`; on failure its last answer.
  testing::AssertionResult comes_true(std::string_view script, std::chrono::seconds limit = 60s) {
    std::string last;
    const bool held = within(limit, [&] {
      const auto answer = run(script);
      last = answer ? answer->dump() : answer.error();
      return answer && *answer == true;
    });
    if (held) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the script last answered: " << last;
  }

  // Whether the page's text comes to hold every one of `needles`; on failure the text last read.
  testing::AssertionResult shows(const std::vector<std::string>& needles) {
    std::string text;
    const bool shown = within(60s, [&] {
      const auto read = run("return document.body.innerText;");
      text = read ? (read->is_string() ? read->get<std::string>() : read->dump()) : read.error();
      return std::ranges::all_of(needles, [&](const std::string& needle) {
        return text.find(needle) != std::string::npos;
      });
    });
    if (shown) {
      return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "the page shows:\n" << text;
  }

  // Asks the backend through the shell, with the operator's login, for the JSON under `path`.
  std::expected<Json, std::string> backend_json(const std::string& path) {
    return run(R"JS(
      const answer = await window.__HOST_IPC__.invoke('http_request', {
        method: 'GET', path: ')JS" +
               path + R"JS(', query: {},
        headers: { Accept: 'application/json' }, timeoutMs: 20000, bodyKind: 'none', body: null,
      });
      return answer.json;)JS");
  }

  ShellTree tree{{work_account}};
  dev_collector::CollectorPeer collector{tree.ipc_json, "purchase-shell-token"};
  DevBackend backend{tree, demo_user, demo_password, work_account};
  win_test::ChatWindowProcess chat{{"--x", "20", "--y", "20", "--width", "500", "--height", "700"}};
  std::unique_ptr<win::WindowSystem> system =
      win::x11::open_window_system(win_test::post_to_main_loop).value();
  std::unique_ptr<ShellProcess> shell;
  std::optional<PageProbe> probe;
  win::Handle sidebar{};
};

TEST_F(RealShellPurchase, AnOrderIsAskedStreamedConfirmedAndSubmitted) {
  ASSERT_TRUE(shows({"登录 Dorl 工作台"}));
  const auto submitted = run(std::string(R"JS(
    const type = (placeholder, value) => {
      const input = document.querySelector(`input[placeholder="${placeholder}"]`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('工作台账号', ')JS") +
                             demo_user + R"JS(');
    type('密码', ')JS" + demo_password +
                             R"JS(');
    document.querySelector('button[type="submit"]').click();
    return true;)JS");
  ASSERT_TRUE(submitted) << submitted.error();
  ASSERT_TRUE(comes_true("return !document.body.innerText.includes('登录 Dorl 工作台');", 30s))
      << "the login screen stayed";

  dev_collector::announce_recognition(collector,
                                      {.hwnd = chat.window(),
                                       .pid = chat.pid(),
                                       .account = work_account,
                                       .epoch = "purchase-e2e",
                                       .wxid = demo_customer,
                                       .title = "林晓雨-老客户"},
                                      1);
  ASSERT_TRUE(shows({demo_customer}));

  // The tool switch to the purchase assistant, and a fresh session with the agent.
  ASSERT_TRUE(comes_true(R"JS(
    const tab = [...document.querySelectorAll('[role="tab"]')]
      .find((element) => element.textContent.trim() === '代购助手');
    tab?.click();
    return tab !== undefined;)JS"))
      << "the tool switch did not offer the purchase assistant";
  ASSERT_TRUE(comes_true(R"JS(
    const start = [...document.querySelectorAll('button')]
      .find((button) => button.textContent.trim() === '开始代购' && !button.disabled);
    start?.click();
    return start !== undefined;)JS"))
      << "the start screen did not show";
  ASSERT_TRUE(shows({"代购助手已就绪（客户："}));

  // The operator types the order and sends it with Enter once the composer holds the text.
  const auto typed = run(R"JS(
    const input = document.querySelector('textarea[placeholder="描述代购需求，Enter 发送"]');
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, 'value').set
      .call(input, '要两支勾线笔');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    return true;)JS");
  ASSERT_TRUE(typed) << typed.error();
  ASSERT_TRUE(comes_true(R"JS(
    const input = document.querySelector('textarea[placeholder="描述代购需求，Enter 发送"]');
    return input.value === '要两支勾线笔';)JS"));
  const auto sent = run(R"JS(
    const input = document.querySelector('textarea[placeholder="描述代购需求，Enter 发送"]');
    input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
    return true;)JS");
  ASSERT_TRUE(sent) << sent.error();

  // The backend sends an event every 150 ms: the reply is seen streaming before its
  // confirmation card arrives, and later holds more than it did then.
  const auto chat_text = R"JS(
    const pane = document.querySelector('[data-chat-review-pane="1"]');
    return {
      streaming: document.querySelector('[data-menu-streaming="1"]') !== null,
      carded: pane !== null,
      text: document.body.innerText,
    };)JS";
  std::string streamed_text;
  ASSERT_TRUE(within(60s, [&] {
    const auto seen = run(chat_text);
    if (!seen || !seen->at("streaming").get<bool>() || seen->at("carded").get<bool>()) {
      return false;
    }
    streamed_text = seen->at("text").get<std::string>();
    return true;
  })) << "the reply was never seen streaming before its card";
  EXPECT_EQ(streamed_text.find("订单已核算"), std::string::npos) << streamed_text;

  EXPECT_TRUE(shows({"要两支勾线笔", "好的，为", "狼毫勾线笔三支装 ×2", "订单已核算"}));
  ASSERT_TRUE(comes_true(R"JS(
    return document.querySelector('[data-chat-review-pane="1"]') !== null
      && document.querySelector('[data-menu-streaming="1"]') === null;)JS"))
      << "the confirmation card did not show or the stream did not end";

  // The chat's session as the page keeps it, to ask the backend about it afterwards.
  const auto stored = run(R"JS(
    const key = Object.keys(sessionStorage)
      .find((name) => name.startsWith('dorl.purchase.session.') && name.endsWith('_)JS" +
                          std::string(demo_customer) + R"JS('));
    return key === undefined ? null : sessionStorage.getItem(key);)JS");
  ASSERT_TRUE(stored) << stored.error();
  ASSERT_TRUE(stored->is_string()) << "the page keeps no purchase session: " << stored->dump();
  const auto session_id = stored->get<std::string>();

  // The card needs no further step for this order: its submission is offered at once.
  ASSERT_TRUE(comes_true(R"JS(
    const pane = document.querySelector('[data-chat-review-pane="1"]');
    const submit = [...pane.querySelectorAll('button')]
      .find((button) => ['确认提交', '提交订单'].includes(button.textContent.trim()));
    if (!submit || submit.disabled) return false;
    submit.click();
    return true;)JS"))
      << "the card did not offer its submission";

  std::string order_no;
  ASSERT_TRUE(within(60s, [&] {
    const auto card = run(R"JS(
      return document.querySelector('[data-order-no]')?.getAttribute('data-order-no') ?? '';)JS");
    if (!card || !card->is_string() || card->get<std::string>().empty()) {
      return false;
    }
    order_no = card->get<std::string>();
    return true;
  })) << "the success card did not show";
  EXPECT_TRUE(shows({order_no}));

  // The backend holds the order: the session is submitted and its history names the number.
  const auto state = backend_json("/ai-api/v1/purchase/v1/sessions/" + session_id + "/state");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->value("draft_status", ""), "submitted") << state->dump();
  const auto history = backend_json("/ai-api/v1/purchase/v1/sessions/" + session_id + "/messages");
  ASSERT_TRUE(history) << history.error();
  const auto& messages = history->at("messages");
  EXPECT_TRUE(std::ranges::any_of(messages, [&](const Json& message) {
    return message.value("tool_name", "") == "submit_purchase_form" &&
           message.at("content").value("summary", "") == "订单已提交：" + order_no;
  })) << history->dump();
}

} // namespace
} // namespace page_shell_test
