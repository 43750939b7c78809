// Named mutexes: the single-instance mutex and the test for another program's mutex.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <gtest/gtest.h>
#include <unistd.h>

#include "per_user_folder.hpp"
#include "win/named_mutex.hpp"

namespace {

TEST(NamedMutex, ExistsOnlyWhileAHolderHasIt) {
  const auto folder =
      std::filesystem::temp_directory_path() / ("win-mutex-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  EnvVar runtime("XDG_RUNTIME_DIR", folder.c_str());
  const std::string name = "Local\\VornikWinInstall";

  EXPECT_FALSE(win::named_mutex_exists(name));
  {
    auto held = win::NamedMutex::create(name);
    ASSERT_TRUE(held);
    EXPECT_TRUE(win::named_mutex_exists(name));
    EXPECT_FALSE(win::NamedMutex::create(name));
    EXPECT_FALSE(win::named_mutex_exists("Local\\Other"));
  }
  // The lock file stays behind; nobody holds it.
  EXPECT_TRUE(std::filesystem::exists(win::named_mutex_path(name)));
  EXPECT_FALSE(win::named_mutex_exists(name));

  // A test that fails for another reason than absence counts as held.
  const auto not_a_folder = folder / "file";
  std::ofstream(not_a_folder).put('x');
  runtime.set(not_a_folder.c_str());
  EXPECT_TRUE(win::named_mutex_exists(name));
  std::filesystem::remove_all(folder);
}

// Held only when another holder has the lock; a lock path that cannot be opened tells nothing
// either way and says why, while the installer's test takes it for held.
TEST(NamedMutex, ALockPathThatCannotBeOpenedIsAnErrorNotAHolder) {
  namespace fs = std::filesystem;
  const auto base = fs::temp_directory_path() / ("win-mutex-paths-" + std::to_string(::getpid()));
  fs::create_directories(base);
  const std::string name = "Local\\VornikWinSidebar";
  const auto lock_file = "Local.VornikWinSidebar.lock";
  const auto linked = base / "linked";
  fs::create_directories(linked);
  std::ofstream(base / "real.lock").put('x');
  fs::create_symlink(base / "real.lock", linked / lock_file);
  const auto dangling = base / "dangling";
  fs::create_directories(dangling);
  fs::create_symlink(base / "nowhere.lock", dangling / lock_file);
  const auto not_a_folder = base / "file";
  std::ofstream(not_a_folder).put('x');
  const auto folder_in_its_place = base / "folder";
  fs::create_directories(folder_in_its_place / lock_file);
  const auto free = base / "free";
  fs::create_directories(free);
  std::ofstream(free / lock_file).put('x');
  EnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  const struct {
    const char* name;
    fs::path folder;
    // The error that the test meets; held or not when none.
    int error;
    bool held;
  } cases[] = {
      {"no lock file", base / "absent", 0, false},
      {"a lock file nobody holds", free, 0, false},
      {"a lock file that is a link", linked, ELOOP, false},
      {"a lock file that is a link to nothing", dangling, ELOOP, false},
      {"a folder that is a file", not_a_folder, ENOTDIR, false},
      {"a lock file that is a folder", folder_in_its_place, EISDIR, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runtime.set(c.folder.c_str());
    const auto held = win::named_mutex_held(name);
    if (c.error != 0) {
      ASSERT_FALSE(held.has_value());
      EXPECT_EQ(held.error(), std::error_code(c.error, std::generic_category()));
      EXPECT_TRUE(win::named_mutex_exists(name));
    } else {
      ASSERT_TRUE(held.has_value()) << held.error().message();
      EXPECT_EQ(*held, c.held);
      EXPECT_EQ(win::named_mutex_exists(name), c.held);
    }
  }
  runtime.set(free.c_str());
  const auto ours = win::NamedMutex::create(name);
  ASSERT_TRUE(ours);
  const auto held = win::named_mutex_held(name);
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(*held);
  fs::remove_all(base);
}

// The lock lives only in a private folder of ours: a folder that is a link or belongs to another
// user, or a lock file that is a link, is refused, and the lock there cannot be tested either.
TEST(NamedMutex, LockFolderMustBeAPrivateFolderOfOurs) {
  namespace fs = std::filesystem;
  const auto base = fs::temp_directory_path() / ("win-mutex-folders-" + std::to_string(::getpid()));
  fs::create_directories(base);
  const auto ours = base / "ours";
  fs::create_directories(ours);
  fs::permissions(ours, fs::perms::all);
  const auto link = base / "link";
  fs::create_directory_symlink(ours, link);
  const auto led_away = base / "led-away";
  fs::create_directories(led_away);
  fs::create_symlink(base / "elsewhere.lock", led_away / "Local.VornikWinSidebar.lock");
  // A folder that belongs to another user: made for one when the test may hand it over.
  auto foreign = fs::path("/");
  if (::geteuid() == 0) {
    foreign = base / "foreign";
    fs::create_directories(foreign);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
  }
  EnvVar runtime("XDG_RUNTIME_DIR", nullptr);
  const struct {
    fs::path folder;
    bool created;
  } cases[] = {
      {base / "new", true}, {ours, true}, {link, false}, {led_away, false}, {foreign, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder.string());
    runtime.set(c.folder.c_str());
    EXPECT_EQ(win::NamedMutex::create("Local\\VornikWinSidebar").has_value(), c.created);
    if (c.created) {
      EXPECT_EQ(fs::status(c.folder).permissions(), fs::perms::owner_all);
    } else {
      // No shell can hold a lock there: its test tells nothing either way, rather than free.
      const auto held = win::named_mutex_held("Local\\VornikWinSidebar");
      EXPECT_FALSE(held.has_value()) << "taken for " << (*held ? "held" : "free");
    }
  }
  EXPECT_FALSE(fs::exists(base / "elsewhere.lock"));
  fs::remove_all(base);
}

} // namespace
