/*
 * App is a handle over a shared Runtime, and each call forwards to it. A lookup of required state
 * that is missing becomes a programming fault naming the demangled type. Window lookup and
 * creation wrap the runtime and the label in a Window. exit is posted through the runtime rather
 * than run on the calling thread.
 */
#include <cxxabi.h>

#include <cstdlib>

#include "framework/fault.hpp"
#include "framework/runtime.hpp"

namespace framework {
namespace {

std::string readable_type_name(std::type_index type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
  // __cxa_demangle returns malloc'd text and status 0 on success; on any failure the raw mangled
  // name is used.
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

} // namespace

App::App(std::shared_ptr<Runtime> runtime) : runtime_(std::move(runtime)) {}

std::shared_ptr<void> App::state_of(std::type_index type, bool required) const {
  auto value = runtime_->state(type);
  // An optional lookup returns the null pointer as it is; only a required one ends in
  // programming_fault.
  if (!value && required) {
    programming_fault("state not managed for field of type `" + readable_type_name(type) +
                      "`; register it with the application builder before it is used");
  }
  return value;
}

std::expected<void, Error> App::emit_to(std::string_view label, std::string_view event,
                                        const Json& payload) const {
  return runtime_->emit_to(label, event, payload);
}

std::optional<Window> App::window(std::string_view label) const {
  if (!runtime_->has_window(label)) {
    return std::nullopt;
  }
  return Window(runtime_, std::string(label));
}

std::expected<Window, Error> App::create_window(WindowSettings settings) const {
  if (auto created = runtime_->create_window(settings); !created) {
    return std::unexpected(created.error());
  }
  // The label is moved out only after creation succeeded, since the runtime needed the full
  // settings first.
  return Window(runtime_, std::move(settings.label));
}

bool App::run_on_main(std::function<void()> work) const {
  return runtime_->post(std::move(work));
}

void App::exit(int code) const {
  // The exit request is made from the runtime's posted work, not from the caller's thread.
  runtime_->post([runtime = runtime_.get(), code] { runtime->request_exit(code); });
}

const Context& App::context() const {
  return runtime_->context();
}

std::string_view App::runtime_name() const {
  return runtime_->backend().runtime_name();
}

} // namespace framework
