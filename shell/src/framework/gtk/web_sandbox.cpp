/*
 * Runs bubblewrap once, with the namespaces and mounts that WebKit uses, around the program true,
 * and turns each way it fails into a sentence. Also lists the folders that a web process's module
 * needs inside the sandbox.
 */
#include "framework/gtk/web_sandbox.hpp"

#include <unistd.h>

#include <array>

#include "framework/gtk/glib_handles.hpp"
#include "text/text.hpp"

namespace framework::gtk {

std::optional<std::string> sandbox_refusal(const std::string& bubblewrap) {
  // A missing or non-executable file is reported with its path before anything is spawned.
  if (access(bubblewrap.c_str(), X_OK) != 0) {
    return "bubblewrap (" + bubblewrap + ") is missing or cannot be run";
  }
  // The namespaces and mounts that WebKit asks of it for a web process.
  std::array<const char*, 12> argv = {bubblewrap.c_str(),
                                      "--unshare-all",
                                      "--die-with-parent",
                                      "--ro-bind",
                                      "/",
                                      "/",
                                      "--proc",
                                      "/proc",
                                      "--dev",
                                      "/dev",
                                      "true",
                                      nullptr};
  gchar* errors = nullptr;
  gint status = 0;
  GError* error = nullptr;
  // Standard output is discarded, and standard error is kept so that a refusal can quote what
  // bubblewrap printed.
  const bool ran =
      g_spawn_sync(nullptr, const_cast<gchar**>(argv.data()), nullptr, G_SPAWN_STDOUT_TO_DEV_NULL,
                   nullptr, nullptr, nullptr, &errors, &status, &error);
  const GCharPtr error_text(errors);
  if (!ran) {
    std::string reason = "bubblewrap cannot start: " + std::string(error->message);
    g_error_free(error);
    return reason;
  }
  // A nonzero exit or death by a signal means bubblewrap ran but could not build the sandbox.
  if (!g_spawn_check_wait_status(status, nullptr)) {
    return "bubblewrap cannot make a sandbox here: " +
           std::string(text::trim_white_space(error_text.get() ? error_text.get() : ""));
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> sandbox_paths(const std::filesystem::path& module) {
  std::vector<std::filesystem::path> paths = {module.parent_path()};
  std::error_code failed;
  // If canonical fails, e.g. because the module does not exist, only the module's own folder is
  // returned; /opt/app/m.so linking to /usr/lib/app/m.so gives /opt/app and /usr/lib/app.
  const auto target = std::filesystem::canonical(module, failed).parent_path();
  if (!failed && target != paths.front()) {
    paths.push_back(target);
  }
  return paths;
}

} // namespace framework::gtk
