// Helpers the shell starts (the desktop's opener, and the browser it may start in turn).
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "win/x11/spawn.hpp"

namespace {

namespace fs = std::filesystem;

std::string read_when_written(const fs::path& path, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::string text;
  while (text.empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream(path) >> text;
  }
  return text;
}

// A descriptor that a library opened without close-on-exec stays out of the helper.
TEST(SpawnDetached, HelperInheritsOnlyTheStandardDescriptors) {
  const auto folder = fs::temp_directory_path() / ("win-spawn-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto answer = folder / "answer";
  const int inheritable = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inheritable, 3);
  const std::string check = "if [ -e /proc/self/fd/" + std::to_string(inheritable) +
                            " ]; then echo leaked; else echo clean; fi >\"$1.tmp\" && mv " +
                            "\"$1.tmp\" \"$1\"";

  ASSERT_TRUE(win::x11::spawn_detached({"sh", "-c", check, "sh", answer.string()}));
  EXPECT_EQ(read_when_written(answer, std::chrono::seconds(60)), "clean");
  EXPECT_FALSE(win::x11::spawn_detached({}));
  EXPECT_FALSE(win::x11::spawn_detached({"/no/such/helper"}));
  ::close(inheritable);
  fs::remove_all(folder);
}

// What the helper starts (a browser) is no part of the shell: it runs in a session and process
// group of its own, so it stays when the shell ends with its group.
TEST(SpawnDetached, HelperRunsApartFromTheShellsProcessGroup) {
  const auto folder = fs::temp_directory_path() / ("win-spawn-sid-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const auto answer = folder / "answer";
  const std::string check = "if [ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ]; then echo apart; "
                            "else echo within; fi >\"$1.tmp\" && mv \"$1.tmp\" \"$1\"";

  ASSERT_TRUE(win::x11::spawn_detached({"sh", "-c", check, "sh", answer.string()}));
  EXPECT_EQ(read_when_written(answer, std::chrono::seconds(60)), "apart");
  fs::remove_all(folder);
}

} // namespace
