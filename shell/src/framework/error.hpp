// How a call of the framework fails: a kind that callers can act on, and the text that reaches
// the page, the log or the caller's own error.
#pragma once

#include <string>

namespace framework {

enum class ErrorCode {
  built_already,
  no_backend,
  // The platform backend could not do what was asked.
  platform,
  label_in_use,
  window_not_found,
  page_gone,
  main_loop_gone,
  unwritable_payload,
  invalid_argument,
  asset_not_found,
};

struct Error {
  ErrorCode code;
  std::string message;
};

} // namespace framework
