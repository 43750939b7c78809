// Named mutexes of the logon session: the system's named mutex objects on Windows; elsewhere a
// lock file per name in the user's runtime folder, held with flock.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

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

// Whether another holder has the mutex, as opening it tells; the error when the test fails for a
// reason other than its absence (its lock file a link or a folder, its folder a link or another
// user's, where no holder could hold it), which tells nothing either way.
std::expected<bool, std::error_code> named_mutex_held(std::string_view name);

// Whether the mutex exists as a careful waiter sees it: held, and also when the test fails.
bool named_mutex_exists(std::string_view name);

// Not on Windows: the lock file that stands for `name`: "Local\X" becomes "Local.X.lock" in the
// folder of XDG_RUNTIME_DIR, else in "/tmp/vornik-<uid>".
std::filesystem::path named_mutex_path(std::string_view name);

} // namespace win
