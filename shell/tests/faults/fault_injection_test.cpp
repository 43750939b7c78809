// The real shell under faults of what surrounds it: a collector that dies, answers garbage, too
// slowly, too much or too deep; something other than a file at its descriptor; the web process of
// its sidebar killed; the shell itself killed while it writes its records. After each the shell
// must live, come back to the collector, keep its memory bounded and leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "page_probe.hpp"
#include "page_steps.hpp"
#include "real_shell.hpp"
#include "recognition.hpp"
#include "supervisor/restart_mark.hpp"
#include "web_processes.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace fault_test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;
using dev_collector::CollectorPeer;
using dev_collector::Scripted;
using page_shell_test::within;

constexpr const char* account = "wxid_faulttest";
constexpr const char* customer_title = "林晓雨-老客户";
constexpr const char* token = "fault-token";
// The shell proxies no backend call here.
constexpr const char* unused_backend = "http://127.0.0.1:9";
// Far above what the shell itself needs; a shell that reads an unbounded answer or a device
// to its end passes it at once.
constexpr long long memory_margin_kib = 256 * 1024;

std::optional<Json> read_json(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  auto document = Json::parse(in, nullptr, false);
  return document.is_discarded() ? std::nullopt : std::optional(std::move(document));
}

// A "Vm...:" line of the process's status, in KiB.
std::optional<long long> status_kib(std::uint32_t pid, std::string_view key) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key) && line.size() > key.size() && line[key.size()] == ':') {
      return std::stoll(line.substr(key.size() + 1));
    }
  }
  return std::nullopt;
}

// Kept open by the GUI libraries without close-on-exec, out of the shell's reach: WebKit's
// memory-pressure monitor reads /proc and cgroup files, a TLS library keeps its random source.
bool held_by_gui_libraries(const std::string& target) {
  return target == "/dev/urandom" || target.starts_with("/proc/") ||
         target.starts_with("/sys/fs/cgroup/");
}

// The descriptors of a process that a child it starts would inherit, with what they refer to.
std::vector<std::string> inheritable_descriptors(std::uint32_t pid) {
  std::vector<std::string> found;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fdinfo";
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fds, error)) {
    const auto fd = entry.path().filename().string();
    if (fd == "0" || fd == "1" || fd == "2") {
      continue;
    }
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) {
      if (!line.starts_with("flags:") ||
          (std::stoul(line.substr(6), nullptr, 8) & O_CLOEXEC) != 0) {
        continue;
      }
      std::error_code unreadable;
      const auto target =
          fs::read_symlink(fs::path("/proc") / std::to_string(pid) / "fd" / fd, unreadable);
      if (!held_by_gui_libraries(target.string())) {
        found.push_back(fd + " -> " + target.string());
      }
    }
  }
  return found;
}

// Names created or opened in one folder, as the kernel reports them.
class FolderWatch {
public:
  FolderWatch(const fs::path& folder, std::uint32_t events)
      : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
    ::inotify_add_watch(fd_, folder.c_str(), events);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() { ::close(fd_); }

  // Whether a name for which `wanted` holds is reported within `limit`.
  bool wait_for(std::chrono::seconds limit, const std::function<bool(std::string_view)>& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, 200) <= 0) {
        continue;
      }
      alignas(inotify_event) char buffer[16 * 1024];
      const auto length = ::read(fd_, buffer, sizeof buffer);
      for (long at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && wanted(event->name)) {
          return true;
        }
        at += static_cast<long>(sizeof(inotify_event) + event->len);
      }
    }
    return false;
  }

private:
  int fd_;
};

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

// One shell beside one bound chat window, talking to a collector the test controls.
class ShellUnderFaults : public testing::Test {
protected:
  void SetUp() override {
    start_collector();
    start_shell();
    baseline_kib = status_kib(shell_pid(), "VmHWM").value_or(0);
    ASSERT_GT(baseline_kib, 0);
  }

  void TearDown() override {
    if (shell) {
      const auto peak = status_kib(shell_pid(), "VmHWM");
      ASSERT_TRUE(peak);
      EXPECT_LE(*peak, baseline_kib + memory_margin_kib) << "peak resident memory in KiB";
    }
  }

  void start_collector() {
    collector = std::make_unique<CollectorPeer>(tree.ipc_json, token);
    collector->bind(chat.pid(), account);
  }

  void start_shell() {
    shell.emplace(tree, backend_origin, supervised ? tree.supervisor : tree.executable,
                  started_with);
    ASSERT_TRUE(shell->running());
    ASSERT_TRUE(within(120s, [&] { return serving(); }))
        << "the shell did not dock a sidebar with the collector's records";
  }

  // The running shell's process: the one started, or the supervisor's shell; 0 for none.
  std::uint32_t shell_pid() const {
    if (!supervised) {
      return shell->pid();
    }
    for (const auto& process : test_support::processes()) {
      if (process.ppid == static_cast<pid_t>(shell->pid()) && process.comm == "vornik-sidebar") {
        return static_cast<std::uint32_t>(process.pid);
      }
    }
    return 0;
  }

  fs::path folder() const { return tree.local / "VornikWin"; }
  std::optional<Json> toolbar_record() const { return read_json(folder() / "toolbar.json"); }
  std::optional<Json> windows_record() const {
    return read_json(folder() / "shared" / "windows.json");
  }

  // The sidebar shows, and the shell's records name the running collector and the sidebar.
  bool serving() const {
    const auto toolbar = toolbar_record();
    const auto windows = windows_record();
    return shell->running() && page_shell_test::sidebars_of(*system, shell_pid()).size() == 1 &&
           toolbar && toolbar->value("ipc_available", false) && windows &&
           windows->value("boot_id", "") == collector->boot_id() &&
           windows->value("windows", Json::array()).size() == 1;
  }

  // An event on the feed reaches the shell: a recognition for no window counts as dropped in
  // the next record.
  bool feed_delivers() const {
    const auto dropped = [&] {
      const auto toolbar = toolbar_record();
      return toolbar ? toolbar->value("dropped_events", 0ull) : 0ull;
    };
    const auto before = dropped();
    collector->push_event("recognize.succeeded", {{"hwnd", 0}});
    return within(120s, [&] { return dropped() > before; });
  }

  // Serves `answer` to every request to `path` until the shell has asked twice more, that is
  // until it has lived through the answer and come back.
  void answer_badly(const std::string& path, Scripted answer) {
    const auto asked = collector->requests_to(path).size();
    collector->script_always(path, std::move(answer));
    EXPECT_TRUE(within(180s, [&] { return collector->requests_to(path).size() >= asked + 2; }))
        << "the shell stopped asking";
    collector->clear_script(path);
    ASSERT_TRUE(shell->running());
  }

  // Marks the page of `sidebar`, so that a page loaded anew there is told from it.
  static void mark_page(page_shell_test::PageProbe& probe, win::Handle sidebar) {
    const auto marked = probe.run(sidebar, "window.__probeMarker = 'before'; return true;");
    ASSERT_TRUE(marked) << marked.error();
  }

  // Whether the page of `sidebar` is, within a minute, one loaded anew since it was marked, whose
  // calls are answered.
  static bool page_back(page_shell_test::PageProbe& probe, win::Handle sidebar) {
    return within(60s, [&] {
      const auto answered = probe.run(sidebar, R"JS(
        if (window.__probeMarker !== undefined) return 'not reloaded';
        return JSON.stringify(await window.__HOST_IPC__.invoke('host_info')).includes('toolbar_emit');)JS");
      return answered && *answered == true;
    });
  }

  // The shell's own temporary files anywhere in its folder (the webview's folder aside).
  std::vector<std::string> temporary_files() const {
    std::vector<std::string> found;
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(folder(), error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
      if (entry->path().filename() == "sidebar") {
        entry.disable_recursion_pending();
      } else if (entry->path().extension() == ".tmp") {
        found.push_back(entry->path().lexically_relative(folder()).string());
      }
    }
    return found;
  }

  page_shell_test::ShellTree tree{{account}};
  win_test::ChatWindowProcess chat{
      {"--x", "100", "--y", "100", "--width", "600", "--height", "500"}};
  std::unique_ptr<win::WindowSystem> system =
      win::x11::open_window_system(win_test::post_to_main_loop).value();
  std::unique_ptr<CollectorPeer> collector;
  std::optional<page_shell_test::ShellProcess> shell;
  long long baseline_kib = 0;
  // Started as operators start it, through the supervisor.
  bool supervised = false;
  std::string backend_origin = unused_backend;
  page_shell_test::StartedWith started_with;
};

// Through the supervisor, with the development backend, so that its page can be logged in to.
class SupervisedShellUnderFaults : public ShellUnderFaults {
protected:
  SupervisedShellUnderFaults() {
    supervised = true;
    backend_origin = backend.origin();
  }

  // The page of the running shell's sidebar, through the page probe of that shell.
  testing::AssertionResult shows(const std::vector<std::string>& needles) {
    const auto sidebars = page_shell_test::sidebars_of(*system, shell_pid());
    if (sidebars.size() != 1) {
      return testing::AssertionFailure() << sidebars.size() << " sidebars";
    }
    auto probe = page_shell_test::PageProbe::connect(tree.probe_port, 60s);
    if (!probe) {
      return testing::AssertionFailure() << probe.error();
    }
    return page_shell_test::page_shows(*probe, sidebars[0], needles, 60s);
  }

  // Logs the running shell's page in, and the collector recognises the customer of the chat
  // under `epoch`; answers what the page then shows of the customer.
  std::vector<std::string> log_in_on_the_customer(const std::string& epoch) {
    {
      const auto sidebar = page_shell_test::sidebars_of(*system, shell_pid()).at(0);
      auto probe = page_shell_test::PageProbe::connect(tree.probe_port, 60s);
      EXPECT_TRUE(probe) << probe.error();
      EXPECT_TRUE(probe && probe->wait_for_app_page(sidebar, 60s));
      EXPECT_TRUE(probe && page_shell_test::log_in_as_demo(*probe, sidebar));
    }
    dev_collector::announce_recognition(*collector,
                                        {.hwnd = chat.window(),
                                         .pid = chat.pid(),
                                         .account = account,
                                         .epoch = epoch,
                                         .wxid = page_shell_test::demo_customer,
                                         .title = customer_title},
                                        1);
    // The customer's ERP profile comes from the backend, for a page logged in only.
    return {customer_title, page_shell_test::demo_customer, "100238"};
  }

  // A shell that ended comes back: another one, docked and fed, whose page is on the customer.
  void expect_back_on(std::uint32_t ended, const std::vector<std::string>& on_the_customer) {
    // The shell that comes back writes its page probe's port anew.
    fs::remove(tree.probe_port);
    EXPECT_TRUE(within(120s, [&] {
      const auto now = shell_pid();
      return now != 0 && now != ended && serving();
    })) << "no shell came back with its sidebar";
    EXPECT_TRUE(feed_delivers());
    EXPECT_TRUE(shows(on_the_customer));
  }

  page_shell_test::DevBackend backend{tree, page_shell_test::demo_user,
                                      page_shell_test::demo_password, account};
};

TEST_F(ShellUnderFaults, HandsNoDescriptorToChildProcesses) {
  EXPECT_TRUE(feed_delivers());
  EXPECT_EQ(inheritable_descriptors(shell->pid()), std::vector<std::string>{});
}

TEST_F(ShellUnderFaults, CollectorKilledMidPollAndRestarted) {
  for (int round = 0; round < 2; ++round) {
    const auto polls = collector->requests_to("/local/events").size();
    ASSERT_TRUE(
        within(120s, [&] { return collector->requests_to("/local/events").size() > polls; }));
    // Every connection cut and the port closed, as the collector's death does.
    collector.reset();
    start_collector();
    EXPECT_TRUE(within(120s, [&] { return serving(); })) << "round " << round;
    EXPECT_TRUE(feed_delivers()) << "round " << round;
  }
}

// The sidebar gets its page back, loaded anew and answered; nothing else in the shell notices.
TEST_F(ShellUnderFaults, AKilledWebProcessGivesTheSidebarItsPageBack) {
  auto probe = page_shell_test::PageProbe::connect(tree.probe_port, 30s);
  ASSERT_TRUE(probe) << probe.error();
  const auto sidebar = page_shell_test::sidebars_of(*system, shell->pid()).at(0);
  ASSERT_TRUE(probe->wait_for_app_page(sidebar, 60s));
  ASSERT_NO_FATAL_FAILURE(mark_page(*probe, sidebar));
  const auto loads_before = probe->loads(sidebar).value().size();

  ASSERT_FALSE(test_support::kill_web_processes(static_cast<pid_t>(shell->pid())).empty());

  EXPECT_TRUE(page_back(*probe, sidebar))
      << "the page did not come back, or its calls are not answered";
  const auto loads = probe->loads(sidebar).value();
  const auto committed = std::count_if(
      loads.begin() + static_cast<long>(loads_before), loads.end(),
      [](const Json& load) { return load.get<std::string>().starts_with("committed"); });
  EXPECT_EQ(committed, 1) << loads;
  EXPECT_TRUE(shell->running());
  EXPECT_TRUE(within(60s, [&] { return serving(); }));
  EXPECT_EQ(toolbar_record().value_or(Json::object()).value("stage", ""), "idle");
  EXPECT_FALSE(fs::exists(folder() / "shell_stall.json"));
  EXPECT_EQ(page_shell_test::sidebars_of(*system, shell->pid()), std::vector{sidebar});
}

// Kills each web process of `shell` that is not in `known` as soon as it shows; answers whether
// one showed within `limit`.
bool kill_web_process_as_it_starts(pid_t shell, const std::vector<pid_t>& known,
                                   std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    bool killed = false;
    for (const auto pid : test_support::web_processes_of(shell)) {
      if (std::find(known.begin(), known.end(), pid) == known.end()) {
        killed = ::kill(pid, SIGKILL) == 0 || killed;
      }
    }
    if (killed) {
      return true;
    }
  }
  return false;
}

bool alive(pid_t pid) {
  const auto all = test_support::processes();
  return std::any_of(all.begin(), all.end(), [&](const auto& process) {
    return process.pid == pid && process.state != 'Z';
  });
}

// A web process killed before it has told WebKit its process id makes WebKit's launcher abort the
// shell; the supervisor brings a shell back on the same per-user folder, docked and fed as before,
// its page logged in and on the customer of the open chat.
TEST_F(SupervisedShellUnderFaults, AWebProcessKilledAsItStartsLeavesTheSidebarServing) {
  const auto first = static_cast<pid_t>(shell_pid());
  const auto on_the_customer = log_in_on_the_customer("supervised-restart");
  ASSERT_TRUE(shows(on_the_customer));

  // The sidebar's page is loaded anew in a web process started for it after each crash.
  for (int attempt = 0; attempt < 5 && alive(first); ++attempt) {
    const auto known = test_support::kill_web_processes(first);
    ASSERT_FALSE(known.empty()) << "the shell has no web process";
    ASSERT_TRUE(kill_web_process_as_it_starts(first, known, 60s)) << "no web process came back";
    within(10s, [&] { return !alive(first); });
  }
  ASSERT_FALSE(alive(first)) << "the shell outlived every web process killed at its start";
  expect_back_on(static_cast<std::uint32_t>(first), on_the_customer);
  // The mark is the started shell's alone: what it starts (its web processes, a browser for a
  // link, and whatever those start) does not take it on.
  const auto webs = test_support::web_processes_of(static_cast<pid_t>(shell_pid()));
  ASSERT_FALSE(webs.empty());
  for (const auto web : webs) {
    const auto environment = test_support::read_whole("/proc/" + std::to_string(web) + "/environ");
    ASSERT_TRUE(environment) << web;
    EXPECT_EQ(environment->find(std::string(supervisor::restarted_variable) + "="),
              std::string::npos)
        << web;
  }
}

// The supervisor's shell with a wall clock that the test moves on (see wall_clock_ahead.cpp), and
// that ends at once when its stall watchdog ends it, rather than after the watchdog's hold.
class SupervisedShellWithAMovableClock : public SupervisedShellUnderFaults {
protected:
  SupervisedShellWithAMovableClock() {
    const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
    started_with.environment = {
        {"LD_PRELOAD", WALL_CLOCK_AHEAD},
        {"WALL_CLOCK_AHEAD_FILE", ahead_file.string()},
        {"RODADAZIV_OZOZE_DIRE", "off"},
        // The preloaded module comes before the address sanitizer's runtime.
        {"ASAN_OPTIONS",
         std::string(sanitizer_options ? sanitizer_options : "") + ":verify_asan_link_order=0"}};
  }

  void move_clock_on(std::chrono::seconds by) {
    ahead += by;
    std::ofstream(ahead_file.string() + ".tmp") << ahead.count();
    fs::rename(ahead_file.string() + ".tmp", ahead_file);
  }

  fs::path ahead_file = tree.root / "wall-clock-ahead";
  std::chrono::seconds ahead{0};
};

// A workstation that resumes from a long sleep finds the shell's wall clock moved on: the stall
// watchdog reads that as a hard stall and ends the shell, and the supervisor starts it again, as
// after a crash, docked and fed, its page logged in and on the customer of the open chat.
TEST_F(SupervisedShellWithAMovableClock, AShellThatItsWatchdogEndedComesBackOnItsCustomer) {
  const auto first = shell_pid();
  const auto on_the_customer = log_in_on_the_customer("watchdog-restart");
  ASSERT_TRUE(shows(on_the_customer));

  // The watchdog looks 75 s after the start and every 15 s after that; the heartbeat clock moves
  // every 30 s. A jump seen before the heartbeat clock moves again is a hard stall.
  const auto deadline = std::chrono::steady_clock::now() + 180s;
  while (alive(static_cast<pid_t>(first)) && std::chrono::steady_clock::now() < deadline) {
    move_clock_on(15min);
    within(5s, [&] { return !alive(static_cast<pid_t>(first)); });
  }
  ASSERT_FALSE(alive(static_cast<pid_t>(first))) << "the watchdog did not end the shell";
  const auto record = read_json(folder() / "shell_stall.json");
  ASSERT_TRUE(record);
  EXPECT_EQ(record->value("pid", 0u), first);
  EXPECT_EQ(record->value("action", ""), "exit");
  expect_back_on(first, on_the_customer);
}

// The supervisor's shell, with the supervisor's standard error on a terminal whose output is
// suspended (Ctrl+S), which takes nothing until it is resumed.
class SupervisedShellOnASuspendedTerminal : public SupervisedShellUnderFaults {
protected:
  SupervisedShellOnASuspendedTerminal() {
    terminal = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal >= 0 && ::grantpt(terminal) == 0 && ::unlockpt(terminal) == 0) {
      output = ::open(::ptsname(terminal), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    }
    if (output >= 0 && ::tcflow(output, TCOOFF) == 0) {
      started_with.error_output = output;
    }
  }
  ~SupervisedShellOnASuspendedTerminal() override {
    shell.reset();
    ::close(output);
    ::close(terminal);
  }

  int terminal = -1;
  int output = -1;
};

// Nothing the shell or its web processes write holds them: a web process killed comes back with
// its page, and the sidebar goes on following its chat window.
TEST_F(SupervisedShellOnASuspendedTerminal, AKilledWebProcessComesBackAndTheSidebarFollows) {
  ASSERT_GE(started_with.error_output, 0) << "no suspended terminal";
  const auto running = static_cast<pid_t>(shell_pid());
  auto probe = page_shell_test::PageProbe::connect(tree.probe_port, 60s);
  ASSERT_TRUE(probe) << probe.error();
  const auto sidebar = page_shell_test::sidebars_of(*system, running).at(0);
  ASSERT_TRUE(probe->wait_for_app_page(sidebar, 60s));
  ASSERT_NO_FATAL_FAILURE(mark_page(*probe, sidebar));

  ASSERT_FALSE(test_support::kill_web_processes(running).empty());
  EXPECT_TRUE(page_back(*probe, sidebar))
      << "the page did not come back, or its calls are not answered";

  ASSERT_EQ(chat.command("move 150 120"), "ok");
  EXPECT_TRUE(within(10s, [&] {
    const auto rect = system->window_rect(sidebar);
    return rect && rect->left == 150 + 600 + 8 && rect->top == 120;
  })) << "the sidebar did not follow its chat window";
  EXPECT_EQ(static_cast<pid_t>(shell_pid()), running);
}

TEST_F(ShellUnderFaults, GarbageSlowOversizedAndDeepAnswers) {
  // Answers come at once, so that each bad answer is met within a second or two.
  collector->set_poll_hold(1s);
  const std::string oversized =
      R"({"events":[],"next_since":0,"pad":")" + std::string(48 * 1024 * 1024, 'x') + "\"}";
  const struct {
    const char* name;
    std::string path;
    Scripted answer;
  } cases[] = {
      {"not HTTP", "/local/events", {.raw = std::string("\0\xFF garbage\r\n\r\n", 14)}},
      {"broken framing",
       "/local/events",
       {.raw = "HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\n{\"events\":"}},
      {"not JSON", "/local/events", {.body = "{\"events\":[{"}},
      {"wrong shape", "/local/events", {.body = R"({"events":{"seq":"x"},"next_since":[]})"}},
      {"deeply nested event",
       "/local/events",
       {.body = R"({"events":[{"seq":1,"type":"binding.changed","payload":)" + nested(100000) +
                "}],\"next_since\":1}"}},
      {"oversized events", "/local/events", {.body = oversized}},
      {"deeply nested state", "/local/state", {.body = nested(100000)}},
      {"oversized state", "/local/state", {.body = oversized}},
      {"slow state", "/local/state", {.body = R"({"readiness":{}})", .byte_pause = 300ms}},
      {"slow bindings", "/local/bindings", {.body = R"({"bindings":{}})", .byte_pause = 300ms}},
      {"garbage bindings", "/local/bindings", {.raw = "HTTP/1.1 200 OK\r\n\r\n\x01\x02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    answer_badly(c.path, c.answer);
  }
  collector->set_poll_hold(25s);
  EXPECT_TRUE(within(120s, [&] { return serving(); }));
  EXPECT_TRUE(feed_delivers());
}

TEST_F(ShellUnderFaults, FifoOrDeviceAtTheDescriptor) {
  const auto ipc_json = tree.ipc_json;
  // A FIFO without a writer: opened (and let go) at once, never waited on.
  {
    fs::remove(ipc_json);
    ASSERT_EQ(::mkfifo(ipc_json.c_str(), 0600), 0);
    FolderWatch opened(ipc_json.parent_path(), IN_OPEN);
    EXPECT_TRUE(opened.wait_for(120s, [](std::string_view name) { return name == "ipc.json"; }))
        << "the shell never looked at its descriptor";
  }
  // A device: never read to its end. Its time in place spans several of the shell's attempts.
  fs::remove(ipc_json);
  fs::create_symlink("/dev/zero", ipc_json);
  std::this_thread::sleep_for(15s);
  ASSERT_TRUE(shell->running());

  // Put back by a collector started anew.
  collector.reset();
  fs::remove(ipc_json);
  start_collector();
  EXPECT_TRUE(within(120s, [&] { return serving(); }));
  EXPECT_TRUE(feed_delivers());
}

TEST_F(ShellUnderFaults, KilledWhileWritingItsRecordsLeavesNothingBehind) {
  // Back-to-back cycles, each writing both records.
  collector->set_poll_hold(0ms);
  for (int kill = 0; kill < 3; ++kill) {
    SCOPED_TRACE("kill " + std::to_string(kill));
    {
      FolderWatch created(folder(), IN_CREATE);
      ASSERT_TRUE(created.wait_for(120s, [](std::string_view name) {
        return name.starts_with("toolbar.json.") && name.ends_with(".tmp");
      })) << "no record was being written";
    }
    const auto killed = std::to_string(shell->pid());
    shell.reset(); // SIGKILL
    const auto toolbar = toolbar_record();
    ASSERT_TRUE(toolbar && toolbar->is_object()) << "a record was left partial";
    // What a writer killed a moment later would have left.
    std::ofstream(folder() / ("toolbar.json." + killed + ".7.tmp")) << "{";
    std::ofstream(folder() / "shared" / ("windows.json." + killed + ".7.tmp")) << "{";
    fs::create_directories(folder() / "toolbar");
    std::ofstream(folder() / "toolbar" / "prefs.json.tmp") << "{";
    start_shell();
    baseline_kib = status_kib(shell->pid(), "VmHWM").value_or(0);
  }
  collector->set_poll_hold(25s);
  std::vector<std::string> left;
  EXPECT_TRUE(within(60s, [&] {
    left = temporary_files();
    return left.empty();
  })) << testing::PrintToString(left);
  EXPECT_TRUE(feed_delivers());
}

} // namespace
} // namespace fault_test
