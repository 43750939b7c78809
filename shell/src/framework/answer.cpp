/*
 * Answer holds a one-shot delivery callback for a command's result. resolve, resolve_text and
 * reject all end in finish, which hands over JSON text with an ok flag. An answer that is
 * destroyed or overwritten while still pending rejects itself with a fixed message instead of
 * vanishing.
 */
#include <utility>

#include "framework/fault.hpp"
#include "framework/framework.hpp"

namespace framework {
namespace {

// Already JSON text (a quoted string), because deliver receives serialized JSON rather than a
// plain message.
constexpr std::string_view dropped_text = "\"the command ended without an answer\"";

} // namespace

Answer::Answer(Deliver deliver) : deliver_(std::move(deliver)) {}

Answer::Answer(Answer&& other) noexcept : deliver_(std::exchange(other.deliver_, nullptr)) {}

Answer& Answer::operator=(Answer&& other) noexcept {
  if (this != &other) {
    if (pending()) {
      finish(false, std::string(dropped_text));
    }
    deliver_ = std::exchange(other.deliver_, nullptr);
  }
  return *this;
}

Answer::~Answer() {
  if (pending()) {
    finish(false, std::string(dropped_text));
  }
}

void Answer::resolve(const Json& value) {
  std::string text;
  try {
    // dump throws on strings that are not valid UTF-8; that failure becomes a rejection carrying
    // the library's message.
    text = value.dump();
  } catch (const Json::exception& error) {
    reject(Json(error.what()));
    return;
  }
  finish(true, std::move(text));
}

void Answer::resolve_text(std::string json_text) {
  finish(true, std::move(json_text));
}

void Answer::reject(const Json& value) {
  // The replace handler substitutes invalid UTF-8 instead of throwing, so a rejection cannot fail
  // this way.
  finish(false, value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void Answer::finish(bool ok, std::string json_text) {
  if (!deliver_) {
    programming_fault("an invocation was answered twice");
  }
  // Cleared before delivering, so a second finish, even one reached from inside deliver, hits the
  // fault instead of replying again.
  auto deliver = std::exchange(deliver_, nullptr);
  deliver(ok, std::move(json_text));
}

} // namespace framework
