/*
 * Checks that each records path routine, and per_user_path for given parts, forms its path under
 * "VornikWin" inside LOCALAPPDATA. The variable is read anew on every call. A trailing slash on
 * the variable adds no second separator. An unset or empty variable gives a relative path starting
 * at "VornikWin".
 */
#include "records/paths.hpp"

#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "per_user_folder.hpp"

namespace {

using std::filesystem::path;

// Pairs a trace name with a call that forms the path and the suffix expected below the per-user
// folder.
struct Routine {
  const char* name;
  std::function<path()> form;
  const char* below;
};

const Routine routines[] = {
    {"ipc_json_path", records::ipc_json_path, "ipc.json"},
    {"toolbar_json_path", records::toolbar_json_path, "toolbar.json"},
    {"shared_windows_path", records::shared_windows_path, "shared/windows.json"},
    {"shell_stall_path", records::shell_stall_path, "shell_stall.json"},
    {"stall_claim_path", records::stall_claim_path, "shell_stall.claim.json"},
    {"per_user_path",
     [] {
       return records::per_user_path({"toolbar", "prefs.json"});
     },
     "toolbar/prefs.json"},
};

TEST(Paths, FormedBelowLocalAppDataAsItIsAtEachCall) {
  struct Case {
    const char* local_app_data;
    std::string folder;
  };
  const Case cases[] = {
      {"/home/u/.local/share", "/home/u/.local/share/VornikWin/"},
      {"/home/u/.local/share/", "/home/u/.local/share/VornikWin/"},
      {nullptr, "VornikWin/"},
      {"", "VornikWin/"},
  };
  // LOCALAPPDATA changes between cases within one process, so a routine that kept an earlier value
  // would give the previous case's folder.
  EnvVar local_app_data("LOCALAPPDATA", nullptr);
  for (const auto& c : cases) {
    local_app_data.set(c.local_app_data);
    for (const auto& routine : routines) {
      SCOPED_TRACE(std::string(routine.name) + " with " +
                   (c.local_app_data ? c.local_app_data : "(unset)"));
      EXPECT_EQ(routine.form().string(), c.folder + routine.below);
    }
  }
}

} // namespace
