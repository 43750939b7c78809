// Stops the program on a misuse of the framework that no caller can recover from.
#pragma once

#include <string_view>

namespace framework {

[[noreturn]] void programming_fault(std::string_view message);

} // namespace framework
