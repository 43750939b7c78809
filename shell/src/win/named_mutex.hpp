// Named mutexes of the logon session: the system's named mutex objects on Windows; elsewhere a
// lock file per name in the user's runtime folder, held with flock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace win {

class NamedMutex {
public:
  NamedMutex(NamedMutex&&) noexcept;
  NamedMutex& operator=(NamedMutex&&) noexcept;
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;
  ~NamedMutex();

  // Creates and owns the mutex; nothing when it already exists (another process holds it) or
  // cannot be created. The folder is made with mode 0700 (a looser folder of ours is tightened);
  // a folder that is a link or belongs to another user, or a lock file that is a link, is refused.
  static std::optional<NamedMutex> create(std::string_view name);

private:
  explicit NamedMutex(std::intptr_t handle) : handle_(handle) {}
  // The lock file's descriptor, or the system's handle; -1 for none.
  std::intptr_t handle_ = -1;
};

// Whether another holder has the mutex, as opening it tells: held when it exists, and also when
// the test fails for any reason other than its absence.
bool named_mutex_exists(std::string_view name);

// Not on Windows: the lock file that stands for `name`: "Local\X" becomes "Local.X.lock" in the
// folder of XDG_RUNTIME_DIR, else in "/tmp/vornik-<uid>".
std::filesystem::path named_mutex_path(std::string_view name);

} // namespace win
