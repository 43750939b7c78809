// How fast a backend stream reaches the page in the real webview: the embedded page in a GTK +
// WebKitGTK window asks for one long answer with `http_stream` and counts the bytes that its
// channel hands it until the answer arrives. Prints the bytes per second that the page received
// (after one shorter stream to warm up). With `busy seconds`, the page keeps its thread busy for
// that long once the first chunk arrived, and the benchmark prints how far the shell's resident
// memory rose above what it was before the stream. Needs an X display:
//
//   xvfb-run -a page_stream_bench [stream MiB] [busy seconds]

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "async/async.hpp"
#include "backend_peer.hpp"
#include "context/context.hpp"
#include "framework/framework.hpp"
#include "framework/gtk/gtk_backend.hpp"
#include "host/state.hpp"
#include "long_stream.hpp"
#include "main/commands.hpp"
#include "main/host_link.hpp"
#include "resident_memory.hpp"
#include "shell/options.hpp"
#include "webview_page.hpp"

namespace {

using framework::App;
using framework::Invocation;
using framework::Json;

constexpr int warm_up_mib = 8;

// Runs in the page after it loaded: streams `path` into a channel, counting the bytes, and
// reports the count and the time from the call to its answer.
constexpr const char* page_script = R"JS(
window.addEventListener("load", async () => {
  const ipc = window.__HOST_IPC__;
  const busyMs = @BUSY_MS@;
  const stream = async (path, busy) => {
    let bytes = 0;
    let stalled = !busy;
    const channel = ipc.transformCallback((buffer) => {
      bytes += buffer.byteLength;
      if (!stalled) {
        stalled = true;
        const until = performance.now() + busyMs;
        while (performance.now() < until) {}
      }
    });
    const started = performance.now();
    await ipc.invoke("http_stream", { method: "GET", path, onChunk: `__CHANNEL__:${channel}` });
    const ms = performance.now() - started;
    ipc.unregisterCallback(channel);
    return { bytes, ms };
  };
  try {
    await stream("/ai-api/warm-up", false);
    await ipc.invoke("bench_mark", {});
    await ipc.invoke("bench_report", await stream("/ai-api/stream", busyMs > 0));
  } catch (error) {
    await ipc.invoke("bench_report", { error: String(error) });
  }
});
)JS";

struct Report {
  std::mutex mutex;
  std::condition_variable arrived;
  std::optional<Json> value;
};

} // namespace

int main(int argc, char** argv) {
  const int mib = argc > 1 ? std::max(1, std::atoi(argv[1])) : 256;
  const int busy_seconds = argc > 2 ? std::max(0, std::atoi(argv[2])) : 0;
  std::string script = page_script;
  script.replace(script.find("@BUSY_MS@"), 9, std::to_string(busy_seconds * 1000));
  std::size_t resident_before = 0;
  backend_peer::BackendPeer backend;
  backend.on("/ai-api/warm-up", bench::long_stream(warm_up_mib));
  backend.on("/ai-api/stream", bench::long_stream(mib));

  // Never destroyed: the shell's tasks may still run while the benchmark ends.
  auto& runtime = *new async::Runtime();
  auto options = std::make_shared<shell::Options>();
  options->backend_origin_arg = backend.origin();
  auto state = std::make_shared<host::HostState>(runtime);
  framework::Builder builder;
  builder.manage(options);
  startup::manage_host(builder, state);
  auto commands = startup::command_handler({.runtime = runtime, .host = state, .options = options});
  auto report = std::make_shared<Report>();
  builder.invoke_handler(
      [&resident_before, report, commands](const App& app, Invocation& invocation) {
        if (invocation.command == "bench_mark") {
          reset_peak_resident();
          resident_before = status_bytes("VmRSS:");
          invocation.answer.resolve(nullptr);
          return true;
        }
        if (invocation.command != "bench_report")
          return commands(app, invocation);
        {
          std::lock_guard lock(report->mutex);
          report->value = invocation.args;
        }
        report->arrived.notify_all();
        invocation.answer.resolve(nullptr);
        app.exit(0);
        return true;
      });
  std::thread watcher;
  builder.setup([&](App& app) {
    open_bench_window(app, script);
    watcher = std::thread([app, report] {
      std::unique_lock lock(report->mutex);
      if (!report->arrived.wait_for(lock, std::chrono::minutes(5),
                                    [&] { return report->value.has_value(); }))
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
  std::lock_guard lock(report->mutex);
  if (code != 0 || !report->value || report->value->contains("error")) {
    std::fprintf(stderr, "the page's stream failed: %s\n",
                 report->value ? report->value->dump().c_str() : "no report in time");
    return 1;
  }
  const auto bytes = (*report->value)["bytes"].get<double>();
  const auto seconds = (*report->value)["ms"].get<double>() / 1000;
  if (busy_seconds > 0)
    std::printf("page busy for %d s during a stream of %d MiB: the shell's resident memory peaked "
                "%.1f MB above the %.1f MB before the stream\n",
                busy_seconds, mib, (status_bytes("VmHWM:") - resident_before) / 1e6,
                resident_before / 1e6);
  std::printf("stream of %d MiB through the webview into the page: %.0f MB/s (%.0f bytes "
              "received in %.2f s)\n",
              mib, bytes / 1e6 / seconds, bytes, seconds);
  return bytes == static_cast<double>(static_cast<std::size_t>(mib) << 20) ? 0 : 1;
}
