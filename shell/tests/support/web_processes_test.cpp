// The process list read from a proc folder in which processes come and go while it is read.
#include "web_processes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "per_user_folder.hpp"

namespace {

namespace fs = std::filesystem;

class FakeProc {
public:
  // A process whose stat file reads as `stat`.
  void add(const std::string& name, const std::string& stat) {
    write_file(root() / name / "stat", stat);
  }
  // A process whose stat file opens but fails when read, as one that exits between the two does.
  void add_failing_read(const std::string& name) {
    fs::create_directories(root() / name / "stat");
  }
  // A process whose folder stays but whose stat file is gone.
  void add_without_stat(const std::string& name) { fs::create_directories(root() / name); }

  fs::path root() const { return folder_.root() / "proc"; }

private:
  PerUserFolder folder_;
};

std::vector<pid_t> pids_of(const std::vector<test_support::ProcessEntry>& entries) {
  std::vector<pid_t> pids;
  for (const auto& entry : entries) {
    pids.push_back(entry.pid);
  }
  std::sort(pids.begin(), pids.end());
  return pids;
}

TEST(WebProcesses, ProcessesGoneWhileReadAreSkippedAndTheRestAreListed) {
  FakeProc proc;
  proc.add("10", "10 (shell) S 1 10 10");
  proc.add("11", "11 (WebKitWebProc) S 10 10 10");
  proc.add_failing_read("12");
  proc.add_without_stat("13");
  proc.add("14", "14 (odd) name) S 10 14 14");
  proc.add("15", "");
  proc.add("16", "16 (half");
  proc.add("17", "17 (ended) Z 10 10 10");
  proc.add("self", "17 (not a pid) S 1");

  const auto found = test_support::processes(proc.root());

  EXPECT_EQ(pids_of(found), (std::vector<pid_t>{10, 11, 14, 17}));
  const auto odd = std::find_if(found.begin(), found.end(), [](const auto& e) { return e.pid == 14; });
  ASSERT_NE(odd, found.end());
  EXPECT_EQ(odd->comm, "odd) name");
  EXPECT_EQ(odd->ppid, 10);
  EXPECT_EQ(odd->state, 'S');
  const auto ended = std::find_if(found.begin(), found.end(), [](const auto& e) { return e.pid == 17; });
  ASSERT_NE(ended, found.end());
  EXPECT_EQ(ended->state, 'Z');
}

TEST(WebProcesses, WebProcessesOfAParentAreFoundBelowItsChildrenWhileOthersFailToRead) {
  FakeProc proc;
  proc.add("10", "10 (shell) S 1 10 10");
  proc.add("20", "20 (bwrap) S 10 10 10");
  proc.add("21", "21 (WebKitWebProc) S 20 10 10");
  proc.add("22", "22 (WebKitWebProc) S 10 10 10");
  proc.add("30", "30 (WebKitWebProc) S 1 30 30");
  proc.add_failing_read("23");

  auto found = test_support::web_processes_of(10, proc.root());
  std::sort(found.begin(), found.end());

  EXPECT_EQ(found, (std::vector<pid_t>{21, 22}));
}

} // namespace
