/*
 * Runs the real shell beside a chat window process on an X server, with a collector peer binding
 * the chat's process to the account, and watches the sidebar window through the X11 window system.
 * One test checks docking, stacking, following, hiding and unbinding; the other presses the page's
 * collapse and expand buttons through a page probe. Every wait polls against a deadline, since the
 * shell acts asynchronously.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "page_probe.hpp"
#include "page_steps.hpp"
#include "shell_process.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace {

using namespace std::chrono_literals;
using win_test::ShellProcess;

constexpr const char* account = "wxid_dockingtest";

// Polls every 50 ms until the deadline, then checks once more, so a condition that turns true
// during the last sleep still counts.
template <class Condition> bool within(std::chrono::seconds limit, Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(50ms);
  }
  return condition();
}

// The shell's sidebar window: its top-level window titled "VornikSidebar".
std::optional<win::Handle> find_sidebar(const win::WindowSystem& system, std::uint32_t shell_pid) {
  std::optional<win::Handle> found;
  // Returning false stops the enumeration at the first match.
  system.enum_windows([&](win::Handle window) {
    if (system.window_process_id(window) == shell_pid &&
        system.window_text(window, 512) == u"VornikSidebar") {
      found = window;
      return false;
    }
    return true;
  });
  return found;
}

// The sidebar once the shell has shown it, if it does within a minute.
std::optional<win::Handle> shown_sidebar(const win::WindowSystem& system, std::uint32_t shell_pid) {
  std::optional<win::Handle> sidebar;
  within(60s, [&] {
    sidebar = find_sidebar(system, shell_pid);
    return sidebar && win_test::is_mapped(*sidebar);
  });
  // within's result is ignored, so the handle is checked again and dropped unless the sidebar is
  // mapped.
  return sidebar && win_test::is_mapped(*sidebar) ? sidebar : std::nullopt;
}

// Directly beneath: the next shown window down the root's stacking order.
bool directly_beneath(win::Handle sidebar, win::Handle chat) {
  auto stack = win_test::root_stack(); // bottom first
  // Unmapped windows are dropped so that a hidden window between the two does not break adjacency.
  std::erase_if(stack, [](std::int64_t window) { return !win_test::is_mapped(window); });
  const auto chat_at = std::find(stack.begin(), stack.end(), chat);
  // chat must not be at the bottom, or there is no window beneath it to read.
  return chat_at != stack.begin() && chat_at != stack.end() && *(chat_at - 1) == sidebar;
}

TEST(Docking, SidebarDocksFollowsHidesAndGoesWithItsBinding) {
  win_test::ShellTree tree(SHELL_PROGRAM, account, "docking-test");
  dev_collector::CollectorPeer collector(tree.local / "VornikWin" / "ipc.json", "docking-token");
  win_test::ChatWindowProcess chat(
      {"--x", "100", "--y", "100", "--width", "600", "--height", "500"});
  collector.bind(chat.pid(), account);
  ShellProcess shell(tree);
  ASSERT_TRUE(shell.running());
  auto system = win::x11::open_window_system(win_test::post_to_main_loop).value();

  const auto sidebar = shown_sidebar(*system, shell.pid());
  ASSERT_TRUE(sidebar) << "no sidebar was shown";

  const auto docked_beside = [&](std::int32_t left, std::int32_t top) {
    const auto rect = system->window_rect(*sidebar);
    return rect && rect->left == left && rect->top == top && rect->width() == 400 &&
           rect->height() == 500;
  };
  // Left 708 is the chat window's x 100 plus its width 600 plus 8; the height 500 matches the
  // chat's.
  EXPECT_TRUE(within(10s, [&] { return docked_beside(708, 100); }));
  EXPECT_TRUE(within(10s, [&] { return directly_beneath(*sidebar, chat.window()); }));

  ASSERT_EQ(chat.command("move 150 120"), "ok");
  // After the move to 150,120 the sidebar follows: 150 + 600 + 8 gives 758.
  EXPECT_TRUE(within(5s, [&] { return docked_beside(758, 120); }));

  ASSERT_EQ(chat.command("iconify"), "ok");
  EXPECT_TRUE(within(5s, [&] { return !win_test::is_mapped(*sidebar); }));
  ASSERT_EQ(chat.command("restore"), "ok");
  EXPECT_TRUE(within(5s, [&] { return win_test::is_mapped(*sidebar); }));

  // The collector forgets the binding and pushes the change on the shell's feed; the sidebar
  // window must then go away.
  collector.unbind(chat.pid());
  collector.push_event("binding.changed", {{"pid", chat.pid()}, {"wxid", ""}});
  EXPECT_TRUE(within(10s, [&] { return !system->is_window(*sidebar); }));
  // The wait gives the shell time to dock a new sidebar, which it must not do.
  std::this_thread::sleep_for(2s);
  EXPECT_FALSE(find_sidebar(*system, shell.pid())) << "an unbound chat window gets no sidebar";
  EXPECT_TRUE(shell.running());
}

// The page probe loaded into the shells started while it lives.
class ProbeModule {
public:
  // Shells take the environment when started, so the module must be built before the ShellProcess;
  // setenv overwrites any value already set.
  explicit ProbeModule(std::filesystem::path port_file) : port_file_(std::move(port_file)) {
    ::setenv("GTK_MODULES", PAGE_PROBE_MODULE, 1);
    ::setenv("VORNIK_PAGE_PROBE", port_file_.c_str(), 1);
  }
  // Unset so that shells started after the module is gone load no probe.
  ~ProbeModule() {
    ::unsetenv("GTK_MODULES");
    ::unsetenv("VORNIK_PAGE_PROBE");
  }
  const std::filesystem::path& port_file() const { return port_file_; }

private:
  std::filesystem::path port_file_;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Docking, ACollapseAndExpandKeepsThePreferredWidth) {
  win_test::ShellTree tree(SHELL_PROGRAM, account, "docking-collapse-test");
  const auto prefs = tree.local / "VornikWin" / "toolbar" / "prefs.json";
  std::filesystem::create_directories(prefs.parent_path());
  // The shell starts from a preferred width 480 with the default section expanded.
  std::ofstream(prefs) << R"({"collapsed":{"default":false},"width":480})";
  dev_collector::CollectorPeer collector(tree.local / "VornikWin" / "ipc.json", "docking-token");
  win_test::ChatWindowProcess chat(
      {"--x", "100", "--y", "100", "--width", "600", "--height", "500"});
  collector.bind(chat.pid(), account);
  const ProbeModule module(tree.root / "probe-port");
  ShellProcess shell(tree);
  ASSERT_TRUE(shell.running());
  auto system = win::x11::open_window_system(win_test::post_to_main_loop).value();

  const auto sidebar = shown_sidebar(*system, shell.pid());
  ASSERT_TRUE(sidebar) << "no sidebar was shown";
  const auto sized = [&](std::int32_t width, std::int32_t height) {
    const auto rect = system->window_rect(*sidebar);
    return rect && rect->left == 708 && rect->top == 100 && rect->width() == width &&
           rect->height() == height;
  };
  ASSERT_TRUE(within(10s, [&] { return sized(480, 500); }));
  auto probe = page_shell_test::PageProbe::connect(module.port_file(), 30s);
  ASSERT_TRUE(probe) << probe.error();
  ASSERT_TRUE(probe->wait_for_app_page(*sidebar, 60s));

  const auto press = [&](const char* name) {
    // The script clicks the button with that aria label if the page has one and reports whether it
    // found it; script_comes_true repeats it for up to 30 s until it reports true.
    return page_shell_test::script_comes_true(
        *probe, *sidebar,
        std::string("const button = document.querySelector('[aria-label=\"") + name +
            "\"]'); button?.click(); return button !== null;",
        30s);
  };
  ASSERT_TRUE(press("收起侧边栏"));
  // The first press collapses the sidebar to 40x40.
  ASSERT_TRUE(within(10s, [&] { return sized(40, 40); }));
  ASSERT_TRUE(press("展开侧边栏"));
  EXPECT_TRUE(within(10s, [&] { return sized(480, 500); }));
  // Long past the time a user resize takes to settle.
  std::this_thread::sleep_for(2s);
  // The size is checked again after the wait, and the prefs file must still hold 480, so the
  // collapsed size was never saved as the preferred width.
  EXPECT_TRUE(sized(480, 500));
  EXPECT_EQ(nlohmann::json::parse(read_text(prefs)),
            (nlohmann::json{{"collapsed", {{"default", false}}}, {"width", 480}}));
  EXPECT_TRUE(shell.running());
}

} // namespace
