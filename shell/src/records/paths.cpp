/*
 * Builds the paths of the shell's per-user files by joining fixed components under a folder read
 * fresh from the environment on each call.
 */
#include "records/paths.hpp"

#include <cstdlib>

namespace records {

std::filesystem::path per_user_dir() {
  const char* root = std::getenv("LOCALAPPDATA");
  // Without the variable the result is relative, so it resolves against the current working
  // directory.
  return root == nullptr ? std::filesystem::path("VornikWin")
                         : std::filesystem::path(root) / "VornikWin";
}

std::filesystem::path per_user_path(std::initializer_list<std::string_view> components) {
  auto path = per_user_dir();
  for (const auto component : components) {
    path /= component;
  }
  return path;
}

std::filesystem::path ipc_json_path() {
  return per_user_path({"ipc.json"});
}
std::filesystem::path toolbar_json_path() {
  return per_user_path({"toolbar.json"});
}
std::filesystem::path shared_windows_path() {
  // This file sits one folder down, under "shared".
  return per_user_path({"shared", "windows.json"});
}
std::filesystem::path shell_stall_path() {
  return per_user_path({"shell_stall.json"});
}
std::filesystem::path stall_claim_path() {
  return per_user_path({"shell_stall.claim.json"});
}

} // namespace records
