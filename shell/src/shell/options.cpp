#include "shell/options.hpp"

#include <string_view>

#include <unicode/unistr.h>

namespace shell {

namespace {

using Args = std::span<const char* const>;

// The argument after the option at `i`, which it consumes; nothing when the option comes last.
std::optional<std::string_view> take_value(Args args, std::size_t& i) {
  if (i + 1 >= args.size()) {
    return std::nullopt;
  }
  return args[++i];
}

// Arguments are bytes; text options must be valid UTF-8 for the JSON the shell writes later,
// so ill-formed parts become U+FFFD.
std::optional<std::string> as_text(std::optional<std::string_view> value) {
  if (!value) {
    return std::nullopt;
  }
  std::string text;
  icu::UnicodeString::fromUTF8(*value).toUTF8String(text);
  return text;
}

} // namespace

Options parse_options(Args argv) {
  Options options;
  const auto args = argv.empty() ? argv : argv.subspan(1);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view name = args[i];
    if (name == "--data-dir") {
      const auto value = take_value(args, i);
      options.data_dir = value ? std::optional<std::filesystem::path>(*value) : std::nullopt;
    } else if (name == "--backend-origin") {
      options.backend_origin_arg = as_text(take_value(args, i));
    } else if (name == "--anchor-process") {
      options.anchor_process = as_text(take_value(args, i));
    }
  }
  return options;
}

} // namespace shell
