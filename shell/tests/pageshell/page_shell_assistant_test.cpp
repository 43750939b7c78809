// The customer assistant in the real shell: one chat window with its docked sidebar, the
// development collector and backend. The operator logs in through the page, the collector
// recognises the demo customer, the brief shows with the workstation's chat counted through
// `local_chat_recent`, a question's answer streams in through `http_stream`, and a proposed note
// is confirmed.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>

#include "one_sidebar_shell.hpp"
#include "page_steps.hpp"

namespace page_shell_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* assistant_account = "wxid_assistant_a";

// Five messages of the last three days, one of them an image.
std::vector<dev_collector::ChatMessage> recent_chat() {
  const auto now = static_cast<std::int64_t>(std::time(nullptr));
  const auto hours_ago = [now](int hours) { return now - hours * 3600; };
  return {{hours_ago(70), "incoming", 1, "上次的护手霜还有吗？", 9001, demo_customer},
          {hours_ago(69), "outgoing", 1, "有的", 9002, assistant_account},
          {hours_ago(69), "incoming", 3, "", 9003, demo_customer},
          {hours_ago(26), "incoming", 1, "来两支", 9004, demo_customer},
          {hours_ago(25), "outgoing", 1, "好的", 9005, assistant_account}};
}

class RealShellAssistant : public OneSidebarShell {
protected:
  RealShellAssistant() : OneSidebarShell(assistant_account) {
    collector.set_recent_chat(work_account, demo_customer, recent_chat());
  }
};

TEST_F(RealShellAssistant, TheBriefShowsAndAnAnswerStreamsThroughTheShell) {
  ASSERT_TRUE(log_in_as_demo(*probe, sidebar));
  recognise_demo_customer("assistant-e2e");
  // The brief from the backend, and the workstation's chat counted by the collector.
  EXPECT_TRUE(
      shows({"业务档位 A1", "同期商品与服务消费下降", "Windows近期采集：尚未真实验证（5条）"}));

  // The operator asks; the development backend sends a frame every 150 ms, so the answer is
  // seen arriving (the stop button stands while it streams) before it ends.
  const auto asked = run(R"JS(
    const input = document.querySelector('input[placeholder^="针对当前客户提问"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    setValue.call(input, '最近买了什么');
    input.dispatchEvent(new Event('input', { bubbles: true }));
    await new Promise((resolve) => setTimeout(resolve, 0));
    input.closest('form').requestSubmit();
    return true;)JS");
  ASSERT_TRUE(asked) << asked.error();
  EXPECT_TRUE(shows({"问：最近买了什么", "停止生成"}));
  EXPECT_TRUE(shows({"最近一单是 12 月 10 日的水彩颜料 24 色套装", "约每月复购一次",
                     "待确认沉淀（确认前不写入档案）："}));
  EXPECT_TRUE(within(30s, [&] {
    const auto ended = run(R"JS(
      const buttons = [...document.querySelectorAll('button')].map((b) => b.textContent.trim());
      return buttons.includes('发送') && !buttons.includes('停止生成');)JS");
    return ended && *ended == true;
  })) << "the answer did not end";
  const auto stopped = run("return document.querySelectorAll('[data-turn-stopped=\"1\"]').length;");
  ASSERT_TRUE(stopped) << stopped.error();
  EXPECT_EQ(*stopped, 0);

  // The operator confirms the proposed note in the memory pane; the backend keeps it confirmed.
  const auto opened = run(R"JS(
    [...document.querySelectorAll('button')]
      .find((button) => button.textContent.trim().startsWith('客户沉淀'))
      .click();
    return true;)JS");
  ASSERT_TRUE(opened) << opened.error();
  const auto confirm = R"JS(
    const note = document.querySelector('[data-note-id="note-2001"]');
    const button = [...(note?.querySelectorAll('button') ?? [])]
      .find((b) => b.textContent.trim() === '确认写入');
    button?.click();
    return button !== undefined;)JS";
  ASSERT_TRUE(within(30s, [&] {
    const auto clicked = run(confirm);
    return clicked && *clicked == true;
  })) << "the memory pane did not offer the note";
  EXPECT_TRUE(shows({"已确认生效（2 条）"}));
  EXPECT_TRUE(within(30s, [&] {
    const auto notes = run(R"JS(
      const answer = await window.__HOST_IPC__.invoke('http_request', {
        method: 'GET', path: '/ai-api/v1/assistant/brief',
        query: { customer_wx_id: 'wxid_7lxy2024demo', cs_wx_uin: '3087416520' },
        headers: { Accept: 'application/json' }, timeoutMs: 20000, bodyKind: 'none', body: null,
      });
      return answer.json.notes.confirmed.map((note) => note.id);)JS");
    return notes && std::ranges::find(*notes, "note-2001") != notes->end();
  })) << "the backend did not keep the note confirmed";
}

} // namespace
} // namespace page_shell_test
