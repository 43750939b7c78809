// The one sidebar window that the webview benchmarks open.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "framework/framework.hpp"

// Opens the page's window with `script` run before the page; the benchmark cannot go on without it.
inline void open_bench_window(framework::App& app, std::string script) {
  framework::WindowSettings window;
  window.label = "sidebar-bench";
  window.inner_size = {420, 640};
  window.init_scripts = {std::move(script)};
  if (!app.create_window(std::move(window))) {
    std::fprintf(stderr, "cannot open the page's window\n");
    std::exit(1);
  }
}
