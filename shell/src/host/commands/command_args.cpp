/*
 * Reads a command's arguments by name from the invocation's argument object. Only the first
 * failure is kept in `error_`, so later reads still run but cannot overwrite that message. Each
 * failure message names the argument and the command: a missing required key, a wrong JSON type, a
 * negative unsigned value, a channel the framework refuses, or a page with no window. If the
 * argument object is not a JSON object, every member reads as absent.
 */
#include "host/commands/command_args.hpp"

#include <string>

namespace host {
namespace {

using framework::Json;

// For example, 5 gives "integer `5`" and "x" gives "string \"x\"", with the quotes coming from
// dump(). Arrays become "sequence", and every other type, objects included, becomes "map".
std::string describe(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
  case Json::value_t::number_integer:
    return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
  case Json::value_t::number_unsigned:
    return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
  case Json::value_t::number_float:
    return "floating point `" + value.dump() + "`";
  case Json::value_t::string:
    return "string " + value.dump();
  case Json::value_t::array:
    return "sequence";
  default:
    return "map";
  }
}

// For example: "invalid type: boolean `true`, expected a string".
std::string invalid_type(const Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

} // namespace

CommandArgs::CommandArgs(const framework::App& app, const framework::Invocation& invocation)
    : app_(app), invocation_(invocation) {}

const Json* CommandArgs::member(std::string_view name) const {
  const auto& args = invocation_.args;
  // A non-object argument value makes every named member absent, not mistyped.
  if (!args.is_object()) {
    return nullptr;
  }
  const auto found = args.find(name);
  return found == args.end() ? nullptr : &*found;
}

std::string CommandArgs::missing_key(std::string_view name) const {
  return "command " + invocation_.command + " missing required key " + std::string(name);
}

void CommandArgs::fail(std::string_view name, std::string_view reason) {
  // Only the first failure is kept, so the order in which a runner reads its arguments decides
  // which message the page sees.
  if (!error_) {
    error_ = "invalid args `" + std::string(name) + "` for command `" + invocation_.command +
             "`: " + std::string(reason);
  }
}

void CommandArgs::fail_state(std::string_view name) {
  if (!error_) {
    error_ = "state not managed for field `" + std::string(name) + "` on command `" +
             invocation_.command +
             "`; register the state with the application builder before the command is used";
  }
}

Json CommandArgs::json(std::string_view name) {
  const auto* value = member(name);
  if (!value) {
    fail(name, missing_key(name));
    // A JSON null is returned alongside the recorded failure, so the caller must check error()
    // before using the value.
    return nullptr;
  }
  return *value;
}

std::optional<Json> CommandArgs::optional_json(std::string_view name) {
  const auto* value = member(name);
  // Absent and null both give nothing. No failure is recorded for either.
  if (!value || value->is_null()) {
    return std::nullopt;
  }
  return *value;
}

std::string CommandArgs::text(std::string_view name) {
  const auto* value = member(name);
  if (!value) {
    fail(name, missing_key(name));
    return {};
  }
  if (!value->is_string()) {
    fail(name, invalid_type(*value, "a string"));
    return {};
  }
  return value->get<std::string>();
}

std::optional<std::string> CommandArgs::optional_text(std::string_view name) {
  const auto* value = member(name);
  if (!value || value->is_null()) {
    return std::nullopt;
  }
  if (!value->is_string()) {
    fail(name, invalid_type(*value, "a string"));
    return std::nullopt;
  }
  return value->get<std::string>();
}

std::optional<std::uint64_t> CommandArgs::optional_unsigned(std::string_view name) {
  const auto* value = member(name);
  if (!value || value->is_null()) {
    return std::nullopt;
  }
  // Non-negative integers may arrive as either unsigned or signed JSON numbers, so both are
  // accepted. For example, -3 fails with "invalid value: integer `-3`, expected u64", and 1.5
  // fails as an invalid type.
  if (value->is_number_unsigned()) {
    return value->get<std::uint64_t>();
  }
  if (value->is_number_integer()) {
    const auto number = value->get<std::int64_t>();
    if (number >= 0) {
      return static_cast<std::uint64_t>(number);
    }
    fail(name, "invalid value: " + describe(*value) + ", expected u64");
    return std::nullopt;
  }
  fail(name, invalid_type(*value, "u64"));
  return std::nullopt;
}

std::optional<framework::Channel> CommandArgs::channel(std::string_view name) {
  const auto* value = member(name);
  if (!value) {
    fail(name, missing_key(name));
    return std::nullopt;
  }
  if (!value->is_string()) {
    fail(name, invalid_type(*value, "a string"));
    return std::nullopt;
  }
  // The id text is resolved through the invocation. The framework's own error message is kept as
  // it is, but only if nothing failed earlier.
  auto channel = invocation_.channel(value->get_ref<const std::string&>());
  if (!channel) {
    if (!error_) {
      error_ = channel.error().message;
    }
    return std::nullopt;
  }
  return *std::move(channel);
}

std::optional<framework::Window> CommandArgs::window(std::string_view name) {
  // The window comes from the invocation's window label. `name` appears only in the failure text.
  auto window = app_.window(invocation_.window_label);
  if (!window) {
    fail(name, "the calling page is not hosted in a window");
  }
  return window;
}

} // namespace host
