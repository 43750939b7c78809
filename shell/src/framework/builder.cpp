#include "framework/runtime.hpp"

namespace framework {

struct Builder::Parts {
  StateMap states;
  SetupHook setup;
  InvokeHandler invoke_handler;
  LinkOpener link_opener;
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

std::expected<App, std::string> Builder::build(Context context, std::unique_ptr<Backend> backend) {
  if (!parts_) {
    return std::unexpected(std::string("the application was built already"));
  }
  if (!backend) {
    return std::unexpected(std::string("no platform backend was given"));
  }
  const auto parts = std::move(parts_);
  auto runtime = std::make_shared<Runtime>(
      std::move(context), std::move(backend), std::move(parts->states), std::move(parts->setup),
      std::move(parts->invoke_handler), std::move(parts->link_opener));
  if (auto started = runtime->start(); !started) {
    return std::unexpected(started.error());
  }
  return App(std::move(runtime));
}

int run(App& app, RunEventHandler handler) {
  return app.runtime_->run(std::move(handler));
}

} // namespace framework
