// The purchase assistant in the real shell: one chat window with its docked sidebar, the
// development collector and backend. The operator logs in through the page, the collector
// recognises the demo customer, the operator asks the purchase agent for an order in the "ai"
// tool, the agent's turn streams in through `http_stream` up to its confirmation card, and the
// submitted order comes back as a success card that the backend holds too; an order still being
// made when the web process dies is offered to no one by the page that comes back, and shows; the
// page that comes back draws its first session's buttons styled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "one_sidebar_shell.hpp"
#include "page_steps.hpp"
#include "web_processes.hpp"

namespace page_shell_test {
namespace {

using namespace std::chrono_literals;

class RealShellPurchase : public OneSidebarShell {
protected:
  explicit RealShellPurchase(const std::vector<std::string>& backend_options = {})
      : OneSidebarShell("wxid_purchase_a", backend_options) {}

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

  testing::AssertionResult choose_purchase_assistant() {
    return comes_true(R"JS(
      const tab = [...document.querySelectorAll('[role="tab"]')]
        .find((element) => element.textContent.trim() === '代购助手');
      tab?.click();
      return tab !== undefined;)JS");
  }

  // Presses "开始代购" once the start screen offers it.
  testing::AssertionResult start_session() {
    return comes_true(R"JS(
      const start = [...document.querySelectorAll('button')]
        .find((button) => button.textContent.trim() === '开始代购' && !button.disabled);
      start?.click();
      return start !== undefined;)JS");
  }

  // Ends the page's web process and waits for the page that comes back.
  void restart_web_process() {
    const auto marked = run("window.__probeBeforeCrash = true; return true;");
    ASSERT_TRUE(marked) << marked.error();
    ASSERT_FALSE(test_support::kill_web_processes(static_cast<pid_t>(shell->pid())).empty());
    ASSERT_TRUE(within(60s, [&] {
      const auto reloaded = run("return window.__probeBeforeCrash === undefined;");
      return reloaded && *reloaded == true;
    })) << "the page did not come back";
  }

  // From the tool switch to the agent's confirmation card for a fresh order, its stream ended.
  void ask_for_an_order() {
    ASSERT_TRUE(choose_purchase_assistant())
        << "the tool switch did not offer the purchase assistant";
    ASSERT_TRUE(start_session()) << "the start screen did not show";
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
  }

  testing::AssertionResult card_ready() {
    return comes_true(R"JS(
      return document.querySelector('[data-chat-review-pane="1"]') !== null
        && document.querySelector('[data-menu-streaming="1"]') === null;)JS");
  }

  // The chat's session as the page keeps it, to ask the backend about it afterwards.
  std::string stored_session_id() {
    const auto stored = run(R"JS(
      const key = Object.keys(sessionStorage)
        .find((name) => name.startsWith('dorl.purchase.session.') && name.endsWith('_)JS" +
                            std::string(demo_customer) + R"JS('));
      return key === undefined ? null : sessionStorage.getItem(key);)JS");
    return stored && stored->is_string() ? stored->get<std::string>() : std::string();
  }

  // The card needs no further step for this order: its submission is offered at once.
  testing::AssertionResult submit_from_card() {
    return comes_true(R"JS(
      const pane = document.querySelector('[data-chat-review-pane="1"]');
      const submit = [...pane.querySelectorAll('button')]
        .find((button) => ['确认提交', '提交订单'].includes(button.textContent.trim()));
      if (!submit || submit.disabled) return false;
      submit.click();
      return true;)JS");
  }

  // The order number on the chat's success card, once it shows.
  std::string shown_order_no() {
    std::string order_no;
    within(60s, [&] {
      const auto card = run(R"JS(
        return document.querySelector('[data-order-no]')?.getAttribute('data-order-no') ?? '';)JS");
      if (!card || !card->is_string() || card->get<std::string>().empty()) {
        return false;
      }
      order_no = card->get<std::string>();
      return true;
    });
    return order_no;
  }

  // The session's submissions that the backend's history names, and the numbers they made.
  std::vector<std::string> submitted_orders(const std::string& session_id) {
    const auto history =
        backend_json("/ai-api/v1/purchase/v1/sessions/" + session_id + "/messages");
    std::vector<std::string> summaries;
    if (!history || !history->contains("messages")) {
      ADD_FAILURE() << (history ? history->dump() : history.error());
      return summaries;
    }
    for (const auto& message : history->at("messages")) {
      if (message.value("tool_name", "") == "submit_purchase_form") {
        summaries.push_back(message.at("content").value("summary", ""));
      }
    }
    return summaries;
  }
};

TEST_F(RealShellPurchase, AnOrderIsAskedStreamedConfirmedAndSubmitted) {
  ASSERT_TRUE(log_in_as_demo(*probe, sidebar));

  recognise_demo_customer("purchase-e2e");
  ASSERT_TRUE(shows({demo_customer}));
  ASSERT_NO_FATAL_FAILURE(ask_for_an_order());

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
  ASSERT_TRUE(card_ready()) << "the confirmation card did not show or the stream did not end";
  const auto session_id = stored_session_id();
  ASSERT_FALSE(session_id.empty()) << "the page keeps no purchase session";

  ASSERT_TRUE(submit_from_card()) << "the card did not offer its submission";
  const auto order_no = shown_order_no();
  ASSERT_FALSE(order_no.empty()) << "the success card did not show";
  EXPECT_TRUE(shows({order_no}));

  // The backend holds the order: the session is submitted and its history names the number.
  const auto state = backend_json("/ai-api/v1/purchase/v1/sessions/" + session_id + "/state");
  ASSERT_TRUE(state) << state.error();
  EXPECT_EQ(state->value("draft_status", ""), "submitted") << state->dump();
  EXPECT_EQ(submitted_orders(session_id), std::vector<std::string>{"订单已提交：" + order_no});
}

// The page that comes back after its web process died draws its first purchase session's buttons
// with the component library's styles, as the page before it did.
TEST_F(RealShellPurchase, ThePageThatComesBackDrawsItsButtonsStyled) {
  ASSERT_TRUE(log_in_as_demo(*probe, sidebar));
  recognise_demo_customer("purchase-restart");
  ASSERT_TRUE(shows({demo_customer}));
  ASSERT_TRUE(choose_purchase_assistant());
  ASSERT_TRUE(shows({"开始代购"}));
  ASSERT_NO_FATAL_FAILURE(restart_web_process());
  ASSERT_TRUE(shows({demo_customer}));
  ASSERT_TRUE(choose_purchase_assistant()) << "the tool switch did not come back";
  ASSERT_TRUE(start_session()) << "the start screen did not show";
  ASSERT_TRUE(shows({"代购助手已就绪（客户："}));
  // Each button's top border as drawn; a button drawn without the library's styles has none.
  const auto borders = R"JS(
    const named = (name) => [...document.querySelectorAll('button')].find((button) =>
      (button.getAttribute('aria-label') || button.textContent).trim().startsWith(name));
    const drawn = {};
    for (const name of ['取数', '结束代购', '进入核对', '上传图片']) {
      const button = named(name);
      const style = button && getComputedStyle(button);
      drawn[name] = style ? `${style.borderTopWidth} ${style.borderTopStyle}` : 'missing';
    }
    return drawn;)JS";
  const Json styled = {{"取数", "1px solid"},
                       {"结束代购", "1px solid"},
                       {"进入核对", "1px solid"},
                       {"上传图片", "1px solid"}};
  Json drawn;
  const auto read = [&] {
    const auto seen = run(borders);
    drawn = seen ? *seen : Json(seen.error());
  };
  ASSERT_TRUE(within(30s, [&] {
    read();
    return !drawn.dump().contains("missing");
  })) << drawn.dump();
  // Styled as soon as they show.
  EXPECT_TRUE(within(1s, [&] {
    read();
    return drawn == styled;
  })) << drawn.dump();
}

// An ERP that makes each order only once the test lets it: it outlives the page that sent it.
class RealShellHeldPurchase : public RealShellPurchase {
protected:
  RealShellHeldPurchase()
      : RealShellPurchase({"--submit-hold-file", let_orders_through.string()}) {}
  ~RealShellHeldPurchase() override { std::filesystem::remove(let_orders_through); }

  static inline const std::filesystem::path let_orders_through =
      std::filesystem::temp_directory_path() /
      ("page-shell-orders-through-" + std::to_string(::getpid()));
};

// The page's web process dies while its order is being made: the page that comes back offers
// that order to no one and shows its result once it is made.
TEST_F(RealShellHeldPurchase, AnOrderOutWhenTheWebProcessDiesIsMadeOnceAndShown) {
  ASSERT_TRUE(log_in_as_demo(*probe, sidebar));
  recognise_demo_customer("purchase-held");
  ASSERT_TRUE(shows({demo_customer}));
  ASSERT_NO_FATAL_FAILURE(ask_for_an_order());
  ASSERT_TRUE(card_ready()) << "the confirmation card did not show or the stream did not end";
  const auto session_id = stored_session_id();
  ASSERT_FALSE(session_id.empty()) << "the page keeps no purchase session";
  ASSERT_TRUE(submit_from_card()) << "the card did not offer its submission";
  ASSERT_TRUE(comes_true(R"JS(
    return document.querySelector('[data-chat-review-pane="1"] .ant-btn-loading') !== null;)JS"))
      << "the submission never showed as under way";

  ASSERT_NO_FATAL_FAILURE(restart_web_process());

  // Back on the customer's purchase chat while the order is still being made: the card is
  // there, and its submission is not on offer.
  ASSERT_TRUE(shows({demo_customer}));
  ASSERT_TRUE(choose_purchase_assistant()) << "the tool switch did not come back";
  ASSERT_TRUE(comes_true(R"JS(
    const pane = document.querySelector('[data-chat-review-pane="1"]');
    const submit = pane && [...pane.querySelectorAll('button')]
      .find((button) => /(确认提交|提交订单)$/.test(button.textContent.trim()));
    return submit !== undefined && submit !== null
      && (submit.disabled || submit.classList.contains('ant-btn-loading'));)JS"))
      << "the order being made was not shown as under way";
  EXPECT_TRUE(submitted_orders(session_id).empty()) << "made while held";

  std::ofstream(let_orders_through).put('\n');
  const auto order_no = shown_order_no();
  ASSERT_FALSE(order_no.empty()) << "the order's result did not show";
  EXPECT_TRUE(shows({"代购成单成功", "开始代购"}));
  EXPECT_EQ(submitted_orders(session_id), std::vector<std::string>{"订单已提交：" + order_no});
}

} // namespace
} // namespace page_shell_test
