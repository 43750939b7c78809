/*
 * Serves the two event commands itself: checks that the calling window's label is granted the
 * event permissions, reads the arguments, and registers or removes a listener on the calling
 * page's link. Every outcome answers the invocation, a failure as a rejection carrying the error
 * text as a JSON string.
 */
#include "framework/event_commands.hpp"

#include "framework/capability.hpp"
#include "framework/page_link.hpp"

namespace framework {
namespace {

constexpr std::string_view listen_command = "plugin:event|listen";
constexpr std::string_view unlisten_command = "plugin:event|unlisten";

Error invalid_args(const Invocation& invocation, std::string_view name, std::string_view reason) {
  return {ErrorCode::invalid_argument, "invalid args `" + std::string(name) + "` for command `" +
                                           invocation.command + "`: " + std::string(reason)};
}

// Non-object arguments count as having no members, so every key reads as missing.
const Json* member(const Invocation& invocation, std::string_view name) {
  if (!invocation.args.is_object()) {
    return nullptr;
  }
  const auto found = invocation.args.find(name);
  return found == invocation.args.end() ? nullptr : &*found;
}

std::expected<std::string, Error> text_member(const Invocation& invocation, std::string_view name) {
  const auto* value = member(invocation, name);
  if (!value) {
    return std::unexpected(
        invalid_args(invocation, name, "missing required key " + std::string(name)));
  }
  if (!value->is_string()) {
    return std::unexpected(invalid_args(invocation, name, "expected a string"));
  }
  return value->get<std::string>();
}

std::expected<std::uint64_t, Error> id_member(const Invocation& invocation, std::string_view name) {
  const auto* value = member(invocation, name);
  if (!value) {
    return std::unexpected(
        invalid_args(invocation, name, "missing required key " + std::string(name)));
  }
  // Negative and fractional numbers are refused rather than converted.
  if (!value->is_number_unsigned()) {
    return std::unexpected(invalid_args(invocation, name, "expected an unsigned integer"));
  }
  return value->get<std::uint64_t>();
}

std::expected<Json, Error> listen(Invocation& invocation) {
  auto event = text_member(invocation, "event");
  if (!event) {
    return std::unexpected(event.error());
  }
  // Listeners live in the calling page, so they can hear only events sent to its own window.
  if (const auto* target = member(invocation, "target");
      target && !target->is_null() && *target != invocation.window_label) {
    return std::unexpected(
        invalid_args(invocation, "target", "only the calling window's events can be heard"));
  }
  const auto handler = id_member(invocation, "handler");
  if (!handler) {
    return std::unexpected(handler.error());
  }
  const auto event_id = invocation.page->listen(*std::move(event), *handler);
  // An empty result from the link means the page has closed, reported as page_gone.
  if (!event_id) {
    return std::unexpected(Error{ErrorCode::page_gone, "the page is gone"});
  }
  return Json(*event_id);
}

std::expected<Json, Error> unlisten(Invocation& invocation) {
  const auto event_id = id_member(invocation, "eventId");
  if (!event_id) {
    return std::unexpected(event_id.error());
  }
  // The answer is null whether or not the id named a listener.
  invocation.page->unlisten(*event_id);
  return Json(nullptr);
}

} // namespace

bool handle_event_command(const Context& context, Invocation& invocation) {
  const bool is_listen = invocation.command == listen_command;
  // Any other command returns false untouched, leaving its answer to the caller.
  if (!is_listen && invocation.command != unlisten_command) {
    return false;
  }
  // Permission is checked before the arguments are read, so a refused window gets the refusal even
  // with malformed arguments.
  if (!may_listen(context, invocation.window_label)) {
    invocation.answer.reject(
        Json(invocation.command + " not allowed for window \"" + invocation.window_label + "\""));
    return true;
  }
  const auto result = is_listen ? listen(invocation) : unlisten(invocation);
  if (result) {
    invocation.answer.resolve(*result);
  } else {
    invocation.answer.reject(Json(result.error().message));
  }
  return true;
}

} // namespace framework
