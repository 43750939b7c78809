// Preloaded into a program, holds it for 200 ms after each read that takes something from a pipe,
// as a loaded machine may hold a thread that drains one: what is written meanwhile waits in the
// pipe. Only the program: what it starts reads at its own pace.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

__attribute__((constructor)) static void leave_out_what_it_starts() {
  ::unsetenv("LD_PRELOAD");
}

extern "C" ssize_t read(int file, void* buffer, size_t size) {
  static const auto next =
      reinterpret_cast<ssize_t (*)(int, void*, size_t)>(::dlsym(RTLD_NEXT, "read"));
  const ssize_t got = next(file, buffer, size);
  struct stat about {};
  if (got > 0 && ::fstat(file, &about) == 0 && S_ISFIFO(about.st_mode)) {
    const timespec pause{0, 200'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return got;
}
