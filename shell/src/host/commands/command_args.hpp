// Gathers a command's named arguments from the page's argument object and the states it names,
// remembering the first failure with the framework's argument-error text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/framework.hpp"

namespace host {

class CommandArgs {
public:
  CommandArgs(const framework::App& app, const framework::Invocation& invocation);

  // JSON (required): a null member is a JSON null.
  framework::Json json(std::string_view name);
  // JSON (optional): absent and null both give nothing.
  std::optional<framework::Json> optional_json(std::string_view name);
  std::string text(std::string_view name);
  std::optional<std::string> optional_text(std::string_view name);
  std::optional<std::uint64_t> optional_unsigned(std::string_view name);
  std::optional<framework::Channel> channel(std::string_view name);
  // The calling page's window.
  std::optional<framework::Window> window(std::string_view name);

  // A state the command names as `name`; an empty one fails as not managed.
  template <class T> std::shared_ptr<T> state(std::string_view name, std::shared_ptr<T> value) {
    if (!value) {
      fail_state(name);
    }
    return value;
  }

  // The first failure's text, once one happened.
  const std::optional<std::string>& error() const { return error_; }

private:
  const framework::Json* member(std::string_view name) const;
  std::string missing_key(std::string_view name) const;
  void fail(std::string_view name, std::string_view reason);
  void fail_state(std::string_view name);

  const framework::App& app_;
  const framework::Invocation& invocation_;
  std::optional<std::string> error_;
};

} // namespace host
