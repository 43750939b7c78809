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

} // namespace
