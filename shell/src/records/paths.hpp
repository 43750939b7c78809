// Where the shell's files live in the per-user folder it shares with the collector and the
// installer. The folder is formed anew on every call, from "LOCALAPPDATA" as it is then.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string_view>

namespace records {

// "LOCALAPPDATA" joined with "VornikWin"; just "VornikWin" (relative) when the variable is unset.
std::filesystem::path per_user_dir();
// An entry of the per-user folder, e.g. per_user_path({"toolbar", "prefs.json"}).
std::filesystem::path per_user_path(std::initializer_list<std::string_view> components);

std::filesystem::path ipc_json_path();
std::filesystem::path toolbar_json_path();
std::filesystem::path shared_windows_path();
std::filesystem::path shell_stall_path();
std::filesystem::path stall_claim_path();

} // namespace records
