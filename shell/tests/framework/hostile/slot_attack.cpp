// A web process that turns on the shell, loaded beside the shell's own module: before that module
// takes a batch, it tries to resize, write and reseal the shared memory that carries the batch's
// bytes, through the descriptor it was given and through a read-write reopen of it. The page
// finds how many batches it attacked and what got through in `window.__slotAttack`.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <linux/falloc.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <string>
#include <vector>

#include "page_hooks.hpp"

namespace {

int attacked = 0;
std::vector<std::string> got_through;

void attack(int fd, const std::string& via) {
  struct stat file {};
  const auto size = fstat(fd, &file) == 0 ? file.st_size : 0;
  const auto through = [&](bool done, const char* what) {
    if (done) {
      got_through.push_back(std::string(what) + " via " + via);
    }
  };
  // The next batch needs the bytes intact, so a write puts back what it changes.
  char first = 0;
  if (pread(fd, &first, 1, 0) == 1) {
    through(pwrite(fd, &first, 1, 0) == 1, "write");
  }
  void* mapped = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  through(mapped != MAP_FAILED, "writable mapping");
  if (mapped != MAP_FAILED) {
    munmap(mapped, 4096);
  }
  through(fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, size, 4096) == 0,
          "punched hole");
  through(fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE) == 0, "seal");
  through(ftruncate(fd, size + 4096) == 0, "growth");
  through(ftruncate(fd, 0) == 0, "truncation");
}

void show_to_page(WebKitWebPage* page) {
  std::string list = "[";
  for (const auto& name : got_through) {
    list += (list.size() > 1 ? ",\"" : "\"") + name + "\"";
  }
  const auto json = "{\"batches\":" + std::to_string(attacked) + ",\"through\":" + list + "]}";
  JSCContext* context = hostile::page_context(page);
  JSCValue* value = jsc_value_new_from_json(context, json.c_str());
  jsc_context_set_value(context, "__slotAttack", value);
  g_object_unref(value);
  g_object_unref(context);
}

gboolean on_message(GSignalInvocationHint*, guint, const GValue* values, gpointer) {
  auto* page = WEBKIT_WEB_PAGE(g_value_get_object(&values[0]));
  auto* message = WEBKIT_USER_MESSAGE(g_value_get_object(&values[1]));
  GUnixFDList* descriptors = webkit_user_message_get_fd_list(message);
  if (descriptors != nullptr && g_unix_fd_list_get_length(descriptors) == 1) {
    const int given = g_unix_fd_list_get(descriptors, 0, nullptr);
    const int reopened =
        open(("/proc/self/fd/" + std::to_string(given)).c_str(), O_RDWR | O_CLOEXEC);
    attack(given, "the given descriptor");
    if (reopened >= 0) {
      attack(reopened, "a read-write reopen");
      close(reopened);
    }
    close(given);
    ++attacked;
    show_to_page(page);
  }
  return TRUE;
}

} // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*) {
  hostile::hook_page_messages(on_message);
}
