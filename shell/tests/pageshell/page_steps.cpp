/*
 * Drives a sidebar's page through PageProbe the way an operator would, by polling it until a
 * condition holds. page_shows and script_comes_true each rerun their read inside `within` until it
 * holds or the limit passes, and keep the last reading for the failure message. log_in_as_demo
 * chains the two: it waits for the login screen, fills and submits the form, then waits for the
 * screen's title to leave the page.
 */
#include "page_steps.hpp"

#include <algorithm>

#include "real_shell.hpp"

namespace page_shell_test {

using namespace std::chrono_literals;

testing::AssertionResult page_shows(PageProbe& probe, std::int64_t sidebar,
                                    const std::vector<std::string>& needles,
                                    std::chrono::seconds limit) {
  std::string text;
  const bool shown = within(limit, [&] {
    const auto read = probe.run(sidebar, "return document.body.innerText;");
    // A failed read or a non-string answer is kept as text as well, so the failure message shows
    // what was last seen rather than nothing.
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

testing::AssertionResult script_comes_true(PageProbe& probe, std::int64_t sidebar,
                                           std::string_view script, std::chrono::seconds limit) {
  std::string last;
  const bool held = within(limit, [&] {
    const auto answer = probe.run(sidebar, script);
    last = answer ? answer->dump() : answer.error();
    return answer && *answer == true;
  });
  if (held) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the script last answered: " << last;
}

testing::AssertionResult log_in_as_demo(PageProbe& probe, std::int64_t sidebar) {
  if (auto shown = page_shows(probe, sidebar, {"登录 Dorl 工作台"}, 30s); !shown) {
    return shown;
  }
  // Each value goes through HTMLInputElement's own setter and is followed by a bubbling input
  // event, so the page's input listeners see it as typed. demo_user and demo_password are pasted
  // into the script unescaped.
  const auto submitted = probe.run(sidebar, std::string(R"JS(
    const type = (placeholder, value) => {
      const input = document.querySelector(`input[placeholder="${placeholder}"]`);
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
      input.dispatchEvent(new Event('input', { bubbles: true }));
    };
    type('工作台账号', ')JS") + demo_user + R"JS(');
    type('密码', ')JS" + demo_password + R"JS(');
    document.querySelector('button[type="submit"]').click();
    return true;)JS");
  if (!submitted) {
    return testing::AssertionFailure() << "the login form: " << submitted.error();
  }
  // Success means only that the login title has left the page text, not that any particular screen
  // replaced it.
  if (!script_comes_true(probe, sidebar,
                         "return !document.body.innerText.includes('登录 Dorl 工作台');", 30s)) {
    return testing::AssertionFailure() << "the login screen stayed";
  }
  return testing::AssertionSuccess();
}

} // namespace page_shell_test
