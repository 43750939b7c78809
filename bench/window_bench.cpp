// What following the chat windows costs on an X11 desktop without a window manager: the window
// walk of the reconcile pass and one follow pass (one docked sidebar, its target in front) with
// 0, 50 and 200 other top-level windows open, then the CPU the real shell uses over a stretch of
// time beside one chat window, idle and with 200 other windows open.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" build/bench/window_bench [seconds of CPU measurement]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <glib.h>
#include <unistd.h>

#include "chat_window_process.hpp"
#include "collector_peer.hpp"
#include "async/async.hpp"
#include "framework/framework.hpp"
#include "framework/memory/memory_backend.hpp"
#include "host/state.hpp"
#include "main/host_link.hpp"
#include "shell/follow_pass.hpp"
#include "shell/options.hpp"
#include "shell/state.hpp"
#include "shell/whitelist.hpp"
#include "shell_process.hpp"
#include "sync/channel.hpp"
#include "win/discovery.hpp"
#include "win/x11/x11_window_system.hpp"
#include "x_server.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* account = "wxid_windowbench";
const std::vector<std::string> chat_names{"weixin.exe", "wechat.exe"};

double micros(Clock::duration duration) {
  return std::chrono::duration<double, std::micro>(duration).count();
}

double median(std::vector<double> values) {
  std::ranges::sort(values);
  return values.empty() ? 0 : values[values.size() / 2];
}

// Top-level windows of another client, spread over the screen; every other one names its
// process, the rest leave it to the server.
class OtherWindows {
public:
  explicit OtherWindows(int count) : display_(XOpenDisplay(nullptr)) {
    const auto pid = static_cast<long>(::getpid());
    for (int index = 0; index < count; ++index) {
      const auto window =
          XCreateSimpleWindow(display_, DefaultRootWindow(display_), (index * 37) % 900,
                              (index * 23) % 500, 320, 240, 0, 0, 0xdddddd);
      const auto title = "other window " + std::to_string(index);
      XStoreName(display_, window, title.c_str());
      if (index % 2 == 0) {
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_PID", False), XA_CARDINAL,
                        32, PropModeReplace, reinterpret_cast<const unsigned char*>(&pid), 1);
      }
      XMapWindow(display_, window);
      windows_.push_back(window);
    }
    XSync(display_, False);
  }
  ~OtherWindows() { XCloseDisplay(display_); }
  OtherWindows(const OtherWindows&) = delete;
  OtherWindows& operator=(const OtherWindows&) = delete;

private:
  Display* display_;
  std::vector<::Window> windows_;
};

// The sidebar of the follow-pass measurement: a plain window, docked by the pass itself.
::Window sidebar_window(Display* display) {
  const auto window =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 600, 0, 0, 0xffffff);
  XSync(display, False);
  return window;
}

void run_main_loop() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

struct PassFigures {
  double walk_us = 0;
  double follow_us = 0;
};

// The walk, and the follow pass on an application whose only real part is the window system.
PassFigures measure_passes(win::WindowSystem& system, win_test::ChatWindowProcess& chat,
                           std::shared_ptr<win::WindowSystem> shared_system) {
  std::vector<double> walks;
  for (int round = 0; round < 200; ++round) {
    const auto start = Clock::now();
    const auto targets = win::enumerate_windows(system, chat_names, 4);
    walks.push_back(micros(Clock::now() - start));
    if (targets.size() != 1) {
      std::fprintf(stderr, "the walk found %zu chat windows, not 1\n", targets.size());
      std::exit(1);
    }
  }

  Display* display = XOpenDisplay(nullptr);
  const auto sidebar = sidebar_window(display);
  XSetInputFocus(display, static_cast<::Window>(chat.window()), RevertToNone, CurrentTime);
  XSync(display, False);

  // Never destroyed: the shell's tasks may still run while the benchmark ends.
  auto& runtime = *new async::Runtime();
  auto shell = std::make_shared<shell::ShellState>(shell::ToolbarPrefs{});
  framework::Builder builder;
  builder.manage<win::WindowSystem>(shared_system);
  builder.manage(shell);
  startup::manage_host(builder, std::make_shared<host::HostState>(runtime.executor()));
  builder.manage(std::make_shared<shell::Options>());
  builder.manage(std::make_shared<shell::WhitelistStore>());
  framework::Context context;
  context.identifier = "bench.windows";
  auto app = builder.build(std::move(context), std::make_unique<framework::memory::MemoryBackend>())
                 .value();
  const std::string label = "sidebar-" + std::to_string(chat.pid());
  auto entry = shell::new_sidebar_entry(label, chat.pid(), false, 1, shell->clock());
  entry.sidebar_hwnd = static_cast<win::Handle>(sidebar);
  entry.target_hwnd = chat.window();
  shell->sidebars.put(label, std::move(entry));
  auto [creations, requests] = concurrency::make_channel<shell::SidebarCreateRequest>();
  auto loop = shell::FollowLoopState::starting_at(shell->clock().monotonic_now());

  // The first passes dock and show the sidebar; the measured ones find it in place.
  std::vector<double> passes;
  for (int round = 0; round < 120; ++round) {
    loop.reconcile_clock = shell->clock().monotonic_now();
    const auto start = Clock::now();
    shell::run_follow_pass(app, runtime, loop, creations);
    if (round >= 20) {
      passes.push_back(micros(Clock::now() - start));
    }
    run_main_loop();
    XSync(display, False);
    std::this_thread::sleep_for(5ms);
  }
  const auto placed = system.window_rect(static_cast<win::Handle>(sidebar));
  const auto target = system.window_rect(chat.window());
  if (!placed || !target || placed->left != target->right + 8 || placed->top != target->top) {
    std::fprintf(stderr, "the sidebar was not docked beside its chat window\n");
    std::exit(1);
  }
  XDestroyWindow(display, sidebar);
  XCloseDisplay(display);
  return {median(walks), median(passes)};
}

// Nanoseconds the process's threads have run so far.
std::uint64_t cpu_ns(pid_t pid) {
  std::uint64_t total = 0;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream stat(task.path() / "schedstat");
    std::uint64_t ran = 0;
    if (stat >> ran) {
      total += ran;
    }
  }
  return total;
}

std::uint64_t thread_cpu_ns(pid_t thread) {
  std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/schedstat");
  std::uint64_t ran = 0;
  stat >> ran;
  return ran;
}

// What a thread that does nothing but wake every 200 ms, as the follow thread does, costs on
// this machine: the floor under the shell's idle figure.
double wakeup_floor_percent(std::chrono::seconds stretch) {
  std::atomic<bool> stop{false};
  std::atomic<pid_t> thread{0};
  std::thread sleeper([&] {
    thread = ::gettid();
    while (!stop) {
      std::this_thread::sleep_for(200ms);
    }
  });
  while (thread == 0) {
    std::this_thread::yield();
  }
  const auto before = thread_cpu_ns(thread);
  const auto start = Clock::now();
  std::this_thread::sleep_for(stretch);
  const auto ran = static_cast<double>(thread_cpu_ns(thread) - before);
  const auto elapsed = static_cast<double>(std::chrono::nanoseconds(Clock::now() - start).count());
  stop = true;
  sleeper.join();
  return 100.0 * ran / elapsed;
}

double cpu_percent(pid_t pid, std::chrono::seconds stretch) {
  const auto before = cpu_ns(pid);
  const auto start = Clock::now();
  std::this_thread::sleep_for(stretch);
  const auto ran = static_cast<double>(cpu_ns(pid) - before);
  return 100.0 * ran / static_cast<double>(std::chrono::nanoseconds(Clock::now() - start).count());
}

struct CpuFigures {
  double wakeup_floor = 0;
  double idle = 0;
  double with_others = 0;
};

CpuFigures measure_shell_cpu(win::WindowSystem& system, std::chrono::seconds stretch) {
  win_test::ShellTree tree(SHELL_PROGRAM, account, "window-bench");
  dev_collector::CollectorPeer collector(tree.local / "VornikWin" / "ipc.json", "bench-token");
  win_test::ChatWindowProcess chat({"--x", "40", "--y", "60", "--width", "640", "--height", "680"});
  collector.bind(chat.pid(), account);
  const win_test::ShellProcess shell(tree);
  const auto docked = [&] {
    bool found = false;
    system.enum_windows([&](win::Handle window) {
      found = system.window_process_id(window) == shell.pid() &&
              system.window_text(window, 512) == u"VornikSidebar" &&
              system.is_window_visible(window);
      return !found;
    });
    return found;
  };
  const auto deadline = Clock::now() + 90s;
  while (!docked() && Clock::now() < deadline) {
    std::this_thread::sleep_for(200ms);
  }
  if (!docked()) {
    std::fprintf(stderr, "the shell showed no sidebar\n");
    std::exit(1);
  }
  // Let the page finish loading, also on a busy machine, before the shell counts as idle.
  std::this_thread::sleep_for(30s);
  CpuFigures figures;
  const auto pid = static_cast<pid_t>(shell.pid());
  auto floor = std::async(std::launch::async, wakeup_floor_percent, stretch);
  figures.idle = cpu_percent(pid, stretch);
  figures.wakeup_floor = floor.get();
  OtherWindows others(200);
  std::this_thread::sleep_for(2s);
  figures.with_others = cpu_percent(pid, stretch);
  return figures;
}

} // namespace

int main(int argc, char** argv) {
  const std::chrono::seconds stretch{argc > 1 ? std::atoi(argv[1]) : 60};
  const auto local =
      fs::temp_directory_path() / ("window-bench-prefs-" + std::to_string(::getpid()));
  fs::create_directories(local);
  ::setenv("LOCALAPPDATA", local.c_str(), 1);
  auto opened = win::x11::open_window_system(win_test::post_to_main_loop);
  if (!opened) {
    std::fprintf(stderr, "%s (run under xvfb-run)\n", opened.error().message.c_str());
    return 1;
  }
  std::shared_ptr<win::WindowSystem> system = std::move(*opened);

  std::printf("%-28s %14s %14s\n", "other top-level windows", "walk (ms)", "follow pass (ms)");
  {
    win_test::ChatWindowProcess chat(
        {"--x", "40", "--y", "60", "--width", "640", "--height", "680"});
    for (const int count : {0, 50, 200}) {
      OtherWindows others(count);
      const auto figures = measure_passes(*system, chat, system);
      std::printf("%-28d %14.3f %14.3f\n", count, figures.walk_us / 1000, figures.follow_us / 1000);
    }
  }
  fs::remove_all(local);

  const auto cpu = measure_shell_cpu(*system, stretch);
  std::printf("a bare thread waking every 200 ms: %.3f%% of a core\n", cpu.wakeup_floor);
  std::printf("shell CPU over %llds, one chat window: %.3f%% of a core (goal < 0.2%%)\n",
              static_cast<long long>(stretch.count()), cpu.idle);
  std::printf("shell CPU over %llds, 200 other windows: %.3f%% of a core (goal < 0.5%%)\n",
              static_cast<long long>(stretch.count()), cpu.with_others);
  return 0;
}
