// WebKit's sandbox for its web processes: they start through bubblewrap in namespaces of their
// own, so native code in them sees neither the shell's processes nor its files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace framework::gtk {

// The bubblewrap that WebKit starts its web processes with.
inline constexpr const char* webkit_bubblewrap = "/usr/bin/bwrap";

// Nothing when `bubblewrap` can start a program in new namespaces here; otherwise why it cannot
// (it is missing, or the machine gives no namespaces, e.g. without user namespaces).
std::optional<std::string> sandbox_refusal(const std::string& bubblewrap);

// What the web process must reach of the shell's files inside the sandbox: the folder of its
// module and, when that is a link, the folder of the file it leads to.
std::vector<std::filesystem::path> sandbox_paths(const std::filesystem::path& module);

} // namespace framework::gtk
