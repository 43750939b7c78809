/*
 * Fire-and-forget POSTs to the collector. Each task takes the App by value, fetches the host state
 * and awaits `ipc_call`, then discards the answer. The spawn functions start a task on the runtime
 * and return at once.
 */
#include "host/link/collector_tasks.hpp"

#include <nlohmann/json.hpp>

#include "host/link/collector_request.hpp"
#include "host/state.hpp"

#include <string>

// GCC 12 mistakes asio's aligned coroutine-frame allocation for a mismatched new/delete pair.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace host {

async::Task<void> cancel_request_task(framework::App app, shell::WindowHandle hwnd,
                                      std::uint32_t pid) {
  const auto state = app.state<HostState>();
  nlohmann::json body{{"hwnd", hwnd}, {"pid", pid}};
  std::string path = "/local/cancel";
  // The answer is dropped, so no failure, not even a 401, changes any state here.
  auto call = ipc_call(*state, std::move(path), std::move(body));
  (void)co_await std::move(call);
}

async::Task<void> perf_report_task(framework::App app, nlohmann::json body) {
  const auto state = app.state<HostState>();
  std::string path = "/local/perf";
  auto call = ipc_call(*state, std::move(path), std::move(body));
  (void)co_await std::move(call);
}

void start_perf_report(const framework::App& app, async::Runtime& runtime, nlohmann::json body) {
  // Returns without waiting; nobody learns whether the report arrived.
  runtime.spawn(perf_report_task(app, std::move(body)));
}

void spawn_cancel_request(const framework::App& app, async::Runtime& runtime,
                          shell::WindowHandle hwnd, std::uint32_t pid) {
  runtime.spawn(cancel_request_task(app, hwnd, pid));
}

} // namespace host
