// What the fuzz targets share: the input as text, a check that stops the run, the promises of
// the JSON reader on what it gives, and (from the tests) a private per-user folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "per_user_folder.hpp"
#include "text/json_reader.hpp"
#include "text/json_syntax.hpp"

// Stops the run, so that libFuzzer keeps the input as a finding.
#define FUZZ_CHECK(condition)                                                                      \
  do {                                                                                             \
    if (!(condition)) {                                                                            \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);           \
      std::abort();                                                                                \
    }                                                                                              \
  } while (false)

namespace fuzz {

using Json = nlohmann::json;

inline std::string_view text_of(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Inputs of two parts: the first line, and the rest after its "\n" (empty when there is none).
struct Lines {
  std::string_view first;
  std::string_view rest;
};

inline Lines split_first_line(std::string_view input) {
  const auto end = input.find('\n');
  if (end == std::string_view::npos) {
    return {input, {}};
  }
  return {input.substr(0, end), input.substr(end + 1)};
}

inline std::size_t depth_of(const Json& value) {
  std::size_t deepest = 0;
  if (value.is_structured()) {
    for (const auto& element : value) {
      deepest = std::max(deepest, depth_of(element));
    }
    return deepest + 1;
  }
  return 0;
}

// A value that the reader gave is within its nesting limit, can be written out, and reads back
// as itself.
inline void check_read_value(const Json& value) {
  FUZZ_CHECK(depth_of(value) <= text::json_depth_limit);
  std::string written;
  try {
    written = value.dump();
  } catch (const Json::exception&) {
    FUZZ_CHECK(!"a value the reader gave cannot be written");
  }
  const auto again = text::read_json(written);
  FUZZ_CHECK(again && *again == value);
}

// A file reader gave a value: the bytes were one JSON document as they stand, with nothing but
// JSON white space around it (no NUL or other bytes after it, which the parser would stop at).
inline void check_whole_document(std::string_view bytes) {
  FUZZ_CHECK(text::is_json(bytes));
}

} // namespace fuzz
