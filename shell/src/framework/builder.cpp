/*
 * Collects the application's parts before it exists, then hands them to a new Runtime in one
 * build. Parts lives behind a pointer that build moves out, so every later call finds it empty:
 * setters do nothing, manage refuses, a second build fails with built_already, and posters made
 * afterwards refuse everything. Posters share a BuiltRuntime with the builder and see the runtime
 * only once build has started it.
 */
#include "framework/runtime.hpp"

namespace framework {

// The runtime once built, for posters handed out before it existed.
struct BuiltRuntime {
  std::mutex mutex;
  // Held weakly, so a poster neither keeps the runtime alive nor posts to one that has ended.
  std::weak_ptr<Runtime> runtime;
};

struct Builder::Parts {
  StateMap states;
  SetupHook setup;
  InvokeHandler invoke_handler;
  LinkOpener link_opener;
  std::shared_ptr<BuiltRuntime> built = std::make_shared<BuiltRuntime>();
};

Builder::Builder() : parts_(std::make_unique<Parts>()) {}

Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::operator=(Builder&&) noexcept = default;

Builder::~Builder() = default;

bool Builder::manage_any(std::type_index type, std::shared_ptr<void> value) {
  return parts_ && parts_->states.try_emplace(type, std::move(value)).second;
}

void Builder::setup(SetupHook hook) {
  if (parts_) {
    parts_->setup = std::move(hook);
  }
}

void Builder::invoke_handler(InvokeHandler handler) {
  if (parts_) {
    parts_->invoke_handler = std::move(handler);
  }
}

void Builder::link_opener(LinkOpener opener) {
  if (parts_) {
    parts_->link_opener = std::move(opener);
  }
}

PostToMain Builder::main_thread_poster() const {
  if (!parts_) {
    return [](std::function<void()>) { return false; };
  }
  return [built = parts_->built](std::function<void()> work) {
    std::shared_ptr<Runtime> runtime;
    {
      std::lock_guard lock(built->mutex);
      // Only the weak pointer is read under the lock; the post itself runs after the lock is
      // released.
      runtime = built->runtime.lock();
    }
    return runtime && runtime->post(std::move(work));
  };
}

std::expected<App, Error> Builder::build(Context context, std::unique_ptr<Backend> backend) {
  if (!parts_) {
    return std::unexpected(Error{ErrorCode::built_already, "the application was built already"});
  }
  if (!backend) {
    return std::unexpected(Error{ErrorCode::no_backend, "no platform backend was given"});
  }
  const auto parts = std::move(parts_);
  auto runtime = std::make_shared<Runtime>(
      std::move(context), std::move(backend), std::move(parts->states), std::move(parts->setup),
      std::move(parts->invoke_handler), std::move(parts->link_opener));
  // A failed start returns before the runtime is recorded, so posters made earlier keep refusing.
  if (auto started = runtime->start(); !started) {
    return std::unexpected(started.error());
  }
  {
    std::lock_guard lock(parts->built->mutex);
    parts->built->runtime = runtime;
  }
  return App(std::move(runtime));
}

int run(App& app, RunEventHandler handler) {
  return app.runtime_->run(std::move(handler));
}

} // namespace framework
