// A web process that turns on the shell, loaded beside the shell's own module: when the first
// batch comes, it tries to open every descriptor of the shell's process (the page names its
// process id in `window.__shellPid`) read-write through /proc, and only opens and closes them. The
// page finds what it tried and what opened in `window.__procAttack`.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdlib>
#include <set>
#include <string>

#include "page_hooks.hpp"

namespace {

bool attacked = false;

// The descriptors to try: those that /proc lists, and the low numbers blindly in case it lists
// none.
std::set<int> descriptors_of(const std::string& folder, bool& listed) {
  std::set<int> numbers;
  for (int number = 0; number < 64; ++number) {
    numbers.insert(number);
  }
  DIR* directory = opendir(folder.c_str());
  listed = directory != nullptr;
  if (directory != nullptr) {
    while (const dirent* entry = readdir(directory)) {
      if (entry->d_name[0] >= '0' && entry->d_name[0] <= '9') {
        numbers.insert(std::atoi(entry->d_name));
      }
    }
    closedir(directory);
  }
  return numbers;
}

std::string attack(long shell_pid) {
  const auto folder = "/proc/" + std::to_string(shell_pid) + "/fd";
  bool listed = false;
  std::string opened = "[";
  for (const int number : descriptors_of(folder, listed)) {
    const int fd = open((folder + "/" + std::to_string(number)).c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      opened += (opened.size() > 1 ? "," : "") + std::to_string(number);
      close(fd);
    }
  }
  return "{\"pid\":" + std::to_string(shell_pid) + ",\"listed\":" + (listed ? "true" : "false") +
         ",\"opened\":" + opened + "]}";
}

gboolean on_message(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* page = WEBKIT_WEB_PAGE(g_value_get_object(&values[0]));
  if (attacked) {
    return TRUE;
  }
  JSCContext* context = hostile::page_context(page);
  JSCValue* pid = jsc_context_get_value(context, "__shellPid");
  if (jsc_value_is_number(pid)) {
    attacked = true;
    const auto report = attack(jsc_value_to_int32(pid));
    JSCValue* value = jsc_value_new_from_json(context, report.c_str());
    jsc_context_set_value(context, "__procAttack", value);
    g_object_unref(value);
  }
  g_object_unref(pid);
  g_object_unref(context);
  return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  hostile::hook_page_messages(on_message);
}
