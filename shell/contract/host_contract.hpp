#pragma once

#include <string_view>

namespace host {

// The host contract document as embedded in the program.
std::string_view contract_document();

} // namespace host
