/*
 * Fixture for a shell with one work account. The constructor sets up the process tree, a collector
 * bound to the chat process, a backend with the demo user and an X11 window system; SetUp launches
 * the shell, waits up to 60 seconds for exactly one sidebar window, connects a page probe and
 * waits for the sidebar page. shows and comes_true run page checks on that sidebar through the
 * probe, and recognise_demo_customer announces a recognition for the chat window through the
 * collector.
 */
#include "one_sidebar_shell.hpp"

#include "page_steps.hpp"
#include "recognition.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace page_shell_test {

using namespace std::chrono_literals;

OneSidebarShell::OneSidebarShell(const char* account,
                                 const std::vector<std::string>& backend_options)
    : work_account(account), tree({work_account}),
      collector(tree.ipc_json, work_account + "-collector-token"),
      backend(tree, demo_user, demo_password, work_account, backend_options),
      chat({"--x", "20", "--y", "20", "--width", "500", "--height", "700"}),
      system(win::x11::open_window_system(win_test::post_to_main_loop).value()) {
  // Ties the chat process to the work account in the collector.
  collector.bind(chat.pid(), work_account);
}

void OneSidebarShell::SetUp() {
  shell = std::make_unique<ShellProcess>(tree, backend.origin());
  ASSERT_TRUE(within(60s, [&] { return sidebars_of(*system, shell->pid()).size() == 1; }))
      << "the sidebar did not show";
  // Queried again after the wait, which saw exactly one sidebar for the shell process.
  sidebar = sidebars_of(*system, shell->pid()).front();
  auto connected = PageProbe::connect(tree.probe_port, 30s);
  ASSERT_TRUE(connected) << connected.error();
  // probe is filled only after a successful connect, so the checks below and later helpers can
  // dereference it.
  probe.emplace(std::move(*connected));
  ASSERT_TRUE(probe->wait_for_app_page(sidebar, 30s)) << "the sidebar page did not load";
}

testing::AssertionResult OneSidebarShell::shows(const std::vector<std::string>& needles,
                                                std::chrono::seconds limit) {
  return page_shows(*probe, sidebar, needles, limit);
}

testing::AssertionResult OneSidebarShell::comes_true(std::string_view script,
                                                     std::chrono::seconds limit) {
  return script_comes_true(*probe, sidebar, script, limit);
}

// Tests pass a different epoch to announce the same customer again.
void OneSidebarShell::recognise_demo_customer(const std::string& epoch) {
  dev_collector::announce_recognition(collector,
                                      {.hwnd = chat.window(),
                                       .pid = chat.pid(),
                                       .account = work_account,
                                       .epoch = epoch,
                                       .wxid = demo_customer,
                                       .title = "林晓雨-老客户"},
                                      1);
}

} // namespace page_shell_test
