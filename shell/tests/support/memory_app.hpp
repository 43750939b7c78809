// An application on the in-memory backend, with the sidebar capability, for the tests.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "framework/framework.hpp"
#include "framework/memory/memory_backend.hpp"

namespace framework_test {

inline framework::Context sidebar_context() {
  framework::Context context;
  context.identifier = "test.sidebar";
  context.capabilities.push_back(
      {.identifier = "sidebar", .windows = {"sidebar*"}, .permissions = {"core:event:default"}});
  return context;
}

inline framework::WindowSettings labelled(std::string label) {
  framework::WindowSettings settings;
  settings.label = std::move(label);
  return settings;
}

struct MemoryApp {
  MemoryApp() : MemoryApp(framework::Builder{}) {}
  explicit MemoryApp(framework::Builder&& builder, framework::Context context = sidebar_context())
      : MemoryApp(std::make_unique<framework::memory::MemoryBackend>(), std::move(builder),
                  std::move(context)) {}

  framework::Window window(const std::string& label) {
    return app.create_window(labelled(label)).value();
  }

  framework::memory::MemoryBackend& backend;
  framework::App app;

private:
  MemoryApp(std::unique_ptr<framework::memory::MemoryBackend> owned, framework::Builder&& builder,
            framework::Context context)
      : backend(*owned), app(builder.build(std::move(context), std::move(owned)).value()) {}
};

} // namespace framework_test
