// Checks that a text is JSON without building its value, for text that is handed on as it came.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/json_reader.hpp"

namespace text {

// Whether `text` is one JSON document as `read_json` would accept it (strings of well-formed UTF-8
// with paired surrogate escapes, numbers within a double's range, arrays and objects nested at
// most `depth_limit` deep, nothing but JSON white space around it), save that a leading
// byte-order mark, which that reader passes over, is refused: the text must be JSON as it stands.
bool is_json(std::string_view text, std::size_t depth_limit = json_depth_limit);

// `text` without the JSON white space (space, tab, line feed, carriage return) at either end.
std::string_view trim_json_space(std::string_view text);

} // namespace text
