// What a hung web process costs the shell: the embedded page in a GTK + WebKitGTK window listens
// for an event, its web process is then stopped (SIGSTOP), and for a while the shell sends it
// 64 KiB events as fast as it can. Prints how much was offered, how much the page's link took
// and refused, and how far the shell's resident memory rose above what it was before the stop.
// Needs an X display:
//
//   xvfb-run -a stopped_page_bench [seconds]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

#include "context/context.hpp"
#include "framework/framework.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "resident_memory.hpp"
#include "web_processes.hpp"
#include "webview_page.hpp"

namespace {

using framework::App;
using framework::Invocation;
using framework::Json;

constexpr const char* page_script = R"JS(
window.addEventListener("load", async () => {
  const ipc = window.__HOST_IPC__;
  const handler = ipc.transformCallback(() => {});
  await ipc.invoke("plugin:event|listen", { event: "bench:load", handler });
  await ipc.invoke("bench_listening", {});
});
)JS";

struct Figures {
  std::size_t processes = 0;
  std::size_t offered = 0;
  std::size_t accepted = 0;
  std::size_t resident_before = 0;
  std::size_t resident_after = 0;
  std::size_t resident_peak = 0;
};

// Stops the page's web process and sends it events for `seconds`.
Figures flood_stopped_page(const App& app, int seconds) {
  Figures figures;
  const auto processes = test_support::web_processes_of(getpid());
  figures.processes = processes.size();
  reset_peak_resident();
  figures.resident_before = status_bytes("VmRSS:");
  for (const auto pid : processes)
    ::kill(pid, SIGSTOP);
  const Json payload(std::string(64 * 1024, 'e'));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    figures.offered += 64 * 1024;
    if (app.emit_to("sidebar-bench", "bench:load", payload))
      figures.accepted += 64 * 1024;
  }
  figures.resident_after = status_bytes("VmRSS:");
  figures.resident_peak = status_bytes("VmHWM:");
  for (const auto pid : processes)
    ::kill(pid, SIGCONT);
  return figures;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Figures> figures;
  std::thread flood;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    if (invocation.command != "bench_listening")
      return false;
    invocation.answer.resolve(nullptr);
    std::lock_guard lock(mutex);
    if (!flood.joinable()) {
      flood = std::thread([&, app] {
        auto measured = flood_stopped_page(app, seconds);
        std::lock_guard lock(mutex);
        figures = measured;
        finished.notify_all();
        app.exit(0);
      });
    }
    return true;
  });
  std::thread watcher;
  builder.setup([&](App& app) {
    open_bench_window(app, page_script);
    watcher = std::thread([&, app] {
      std::unique_lock lock(mutex);
      if (!finished.wait_for(lock, std::chrono::seconds(seconds + 120),
                             [&] { return figures.has_value(); }))
        app.exit(1);
    });
  });
  auto app = builder.build(context::build_context(), framework::gtk::make_backend());
  if (!app) {
    std::fprintf(stderr, "cannot build the application: %s\n", app.error().message.c_str());
    return 1;
  }
  const auto code = framework::run(*app, [](App&, framework::RunEvent& event) {
    if (event.kind == framework::RunEvent::Kind::exit_requested && !event.exit_code)
      event.prevent_exit();
  });
  watcher.join();
  if (flood.joinable())
    flood.join();
  std::lock_guard lock(mutex);
  if (code != 0 || !figures || figures->processes == 0) {
    std::fprintf(stderr, "the page did not listen in time, or had no web process to stop\n");
    return 1;
  }
  std::printf("web process stopped for %d s, 64 KiB events sent to it: %.0f MiB offered, %.1f MiB "
              "taken by the page's link, the rest refused; the shell's resident memory rose "
              "%.1f MB (peak %.1f MB) above the %.1f MB before the stop\n",
              seconds, figures->offered / 1048576.0, figures->accepted / 1048576.0,
              (static_cast<double>(figures->resident_after) - figures->resident_before) / 1e6,
              (static_cast<double>(figures->resident_peak) - figures->resident_before) / 1e6,
              figures->resident_before / 1e6);
  return 0;
}
