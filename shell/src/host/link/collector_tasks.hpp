// Short collector requests that run on their own, unawaited; their outcome reaches nobody.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "async/async.hpp"
#include "framework/framework.hpp"
#include "shell/state.hpp"

namespace host {

// POSTs {"hwnd", "pid"} to "/local/cancel": the collector stops its work for that chat window.
async::Task<void> cancel_request_task(framework::App app, shell::WindowHandle hwnd,
                                      std::uint32_t pid);
// POSTs a performance sample to "/local/perf"; a 401 marks nothing.
async::Task<void> perf_report_task(framework::App app, nlohmann::json body);
void start_perf_report(const framework::App& app, async::Runtime& runtime, nlohmann::json body);

void spawn_cancel_request(const framework::App& app, async::Runtime& runtime,
                          shell::WindowHandle hwnd, std::uint32_t pid);

} // namespace host
