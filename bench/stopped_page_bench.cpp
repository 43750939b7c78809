// What a hung web process costs the shell: the embedded page in a GTK + WebKitGTK window makes
// ready, its web process is then stopped (SIGSTOP), and the shell goes on sending to it:
//   events   for a while, 64 KiB events as fast as it can; prints how much was offered, how much
//            the page's link took and refused;
//   answers  the page has 1,000 calls out, each then answered with 512 KiB.
// Either way it prints how far the shell's resident memory rose above what it was before the
// stop, and the machine's shared memory (where WebKit puts large messages on their way to the
// stopped web process; other programs' use shows in it too). Needs an X display:
//
//   xvfb-run -a stopped_page_bench [seconds] [events|answers]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

constexpr int calls_out = 1000;
constexpr std::size_t answer_size = 512 * 1024;

constexpr const char* page_script = R"JS(
window.addEventListener("load", async () => {
  const ipc = window.__HOST_IPC__;
  const handler = ipc.transformCallback(() => {});
  await ipc.invoke("plugin:event|listen", { event: "bench:load", handler });
  for (let i = 0; i < @CALLS@; ++i) ipc.invoke("bench_answer", {});
  await ipc.invoke("bench_ready", {});
});
)JS";

struct Figures {
  std::size_t processes = 0;
  std::size_t offered = 0;
  std::size_t accepted = 0;
  std::size_t resident_before = 0;
  std::size_t resident_after = 0;
  std::size_t resident_peak = 0;
  std::size_t shared_before = 0;
  std::size_t shared_after = 0;
};

// The machine's shared memory (the "Shmem:" of /proc/meminfo), in bytes.
std::size_t machine_shared_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);)
    if (line.starts_with("Shmem:"))
      return std::stoull(line.substr(6)) * 1024;
  return 0;
}

// Stops the page's web process, runs `send` for `seconds`, and takes the figures.
template <class Send> Figures with_page_stopped(int seconds, Send send) {
  Figures figures;
  const auto processes = test_support::web_processes_of(getpid());
  figures.processes = processes.size();
  reset_peak_resident();
  figures.resident_before = status_bytes("VmRSS:");
  figures.shared_before = machine_shared_bytes();
  for (const auto pid : processes)
    ::kill(pid, SIGSTOP);
  send(figures, std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
  figures.resident_after = status_bytes("VmRSS:");
  figures.resident_peak = status_bytes("VmHWM:");
  figures.shared_after = machine_shared_bytes();
  for (const auto pid : processes)
    ::kill(pid, SIGCONT);
  return figures;
}

void flood_with_events(const App& app, Figures& figures,
                       std::chrono::steady_clock::time_point until) {
  const Json payload(std::string(64 * 1024, 'e'));
  while (std::chrono::steady_clock::now() < until) {
    figures.offered += 64 * 1024;
    if (app.emit_to("sidebar-bench", "bench:load", payload))
      figures.accepted += 64 * 1024;
  }
}

void answer_all(std::vector<framework::Answer>& answers, Figures& figures,
                std::chrono::steady_clock::time_point until) {
  for (auto& answer : answers) {
    answer.resolve(std::string(answer_size, 'a'));
    figures.offered += answer_size;
  }
  std::this_thread::sleep_until(until);
}

double megabytes(std::size_t after, std::size_t before) {
  return (static_cast<double>(after) - static_cast<double>(before)) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  const std::string_view kind = argc > 2 ? argv[2] : "events";
  if (kind != "events" && kind != "answers") {
    std::fprintf(stderr, "usage: stopped_page_bench [seconds] [events|answers]\n");
    return 2;
  }
  const bool answers_case = kind == "answers";
  std::mutex mutex;
  std::condition_variable finished;
  std::optional<Figures> figures;
  std::vector<framework::Answer> answers;
  std::thread sender;

  framework::Builder builder;
  builder.invoke_handler([&](const App& app, Invocation& invocation) {
    std::lock_guard lock(mutex);
    if (invocation.command == "bench_answer") {
      answers.push_back(std::move(invocation.answer));
      return true;
    }
    if (invocation.command != "bench_ready")
      return false;
    invocation.answer.resolve(nullptr);
    if (!sender.joinable()) {
      sender = std::thread([&, app] {
        auto measured = with_page_stopped(seconds, [&](Figures& taken, auto until) {
          if (answers_case) {
            std::lock_guard lock(mutex);
            answer_all(answers, taken, until);
          } else {
            flood_with_events(app, taken, until);
          }
        });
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
    std::string script = page_script;
    script.replace(script.find("@CALLS@"), 7, std::to_string(answers_case ? calls_out : 0));
    open_bench_window(app, script);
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
  if (sender.joinable())
    sender.join();
  std::lock_guard lock(mutex);
  if (code != 0 || !figures || figures->processes == 0) {
    std::fprintf(stderr, "the page did not make ready in time, or had no web process to stop\n");
    return 1;
  }
  if (answers_case) {
    std::printf("web process stopped for %d s with %d calls out, each answered with %zu KiB "
                "(%.0f MiB in all): ",
                seconds, calls_out, answer_size / 1024, figures->offered / 1048576.0);
  } else {
    std::printf("web process stopped for %d s, 64 KiB events sent to it: %.0f MiB offered, %.1f "
                "MiB taken by the page's link, the rest refused; ",
                seconds, figures->offered / 1048576.0, figures->accepted / 1048576.0);
  }
  std::printf("the shell's resident memory rose %.1f MB (peak %.1f MB) above the %.1f MB before "
              "the stop, the machine's shared memory %.1f MB\n",
              megabytes(figures->resident_after, figures->resident_before),
              megabytes(figures->resident_peak, figures->resident_before),
              figures->resident_before / 1e6,
              megabytes(figures->shared_after, figures->shared_before));
  return 0;
}
