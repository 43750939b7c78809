// The one rule by which chat-account ids are compared anywhere in the shell.
#pragma once

#include <string>
#include <string_view>

namespace records {

// Trimmed of Unicode white space, lower-cased (full mapping), and one final "_" plus four hex
// digits removed.
std::string normalize_id(std::string_view id);

} // namespace records
