// Named mutexes: the single-instance mutex and the test for another program's mutex.
#include <filesystem>
#include <fstream>
#include <string>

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
    }
  }
  EXPECT_FALSE(fs::exists(base / "elsewhere.lock"));
  fs::remove_all(base);
}

} // namespace
