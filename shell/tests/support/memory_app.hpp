// An application on the in-memory backend, with the sidebar capability, for the tests.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/framework.hpp"
#include "framework/memory/memory_backend.hpp"

namespace framework_test {

// A context with one capability, "sidebar", whose window pattern "sidebar*" covers labels such as
// "sidebar-1" and which lists the permission "core:event:default".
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

  // The payloads emitted to the window's page as events, in arrival order.
  std::vector<framework::Json> emitted(const std::string& label) const {
    std::vector<framework::Json> payloads;
    for (const auto& message : backend.page_log(label)) {
      if (message.kind == framework::PageMessage::Kind::event) {
        // Each event message's data is parsed as JSON, and only its "payload" member is kept.
        payloads.push_back(framework::Json::parse(message.data)["payload"]);
      }
    }
    return payloads;
  }

  framework::memory::MemoryBackend& backend;
  framework::App app;

private:
  // `backend` is bound to *owned before `owned` is moved into build, which holds because `backend`
  // is declared before `app`. The app receives the unique_ptr, so the reference stays valid for as
  // long as `app` lives.
  MemoryApp(std::unique_ptr<framework::memory::MemoryBackend> owned, framework::Builder&& builder,
            framework::Context context)
      : backend(*owned), app(builder.build(std::move(context), std::move(owned)).value()) {}
};

} // namespace framework_test
