// The command line as the shell understands it.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace shell {

struct Options {
  // "--data-dir": the webview user-data folder of every sidebar window.
  std::optional<std::filesystem::path> data_dir;
  // "--backend-origin": the backend origin; a built-in one when absent.
  std::optional<std::string> backend_origin_arg;
  // "--anchor-process": the one chat-client process name to follow.
  std::optional<std::string> anchor_process;
  // Not from the command line: the supervisor started this shell again after the one before it
  // died, so each window's first page here starts anew, as a reloaded one does.
  bool restarted = false;
};

// Reads `argv` after the program's own path. Each option takes the next argument, whatever it
// is, as its value; an option with no argument after it is unset; other arguments are ignored.
Options parse_options(std::span<const char* const> argv);

} // namespace shell
