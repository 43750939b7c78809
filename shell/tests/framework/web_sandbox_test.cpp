// Whether the web processes can have WebKit's sandbox here, and what of the shell's files they
// must reach inside it.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "framework/gtk/web_sandbox.hpp"

namespace {

namespace fs = std::filesystem;

// Each test gets a folder under the temp directory, named with the process id, made at
// construction and removed with everything in it at destruction.
class WebSandbox : public testing::Test {
protected:
  WebSandbox() : folder_(fs::temp_directory_path() / ("web-sandbox-" + std::to_string(getpid()))) {
    fs::create_directories(folder_);
  }
  ~WebSandbox() override { fs::remove_all(folder_); }

  // A program in the test's folder that stands in for bubblewrap.
  std::string program(const std::string& name, const std::string& script) const {
    // The script starts with a "#!/bin/sh" line and gets read, write and run permission for the
    // owner only; its path is what sandbox_refusal is handed.
    const auto path = folder_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  fs::path folder_;
};

TEST_F(WebSandbox, ARefusalSaysWhyTheWebProcessesGoWithoutIt) {
  const struct {
    std::string bubblewrap;
    const char* reason;
  } cases[] = {
      {(folder_ / "absent").string(), "is missing or cannot be run"},
      {program("not-runnable", "exit 0"), "is missing or cannot be run"},
      {program("no-namespaces", "echo 'bwrap: No permissions to create new namespace' >&2\nexit 1"),
       "bubblewrap cannot make a sandbox here: bwrap: No permissions to create new namespace"},
  };
  // The second program exists but has its run permission taken away, so it is refused for the same
  // reason as the absent one.
  fs::permissions(cases[1].bubblewrap, fs::perms::owner_read);
  // Each case must be refused, and the refusal must contain the reason; for the failing program
  // that includes what it wrote to standard error.
  for (const auto& c : cases) {
    const auto refusal = framework::gtk::sandbox_refusal(c.bubblewrap);
    ASSERT_TRUE(refusal) << c.bubblewrap;
    EXPECT_NE(refusal->find(c.reason), std::string::npos) << *refusal;
  }
}

// On the machine running the tests, WebKit's own bubblewrap must make a sandbox, so there is no
// refusal.
TEST_F(WebSandbox, ThisMachineGivesOne) {
  EXPECT_EQ(framework::gtk::sandbox_refusal(framework::gtk::webkit_bubblewrap), std::nullopt);
}

TEST_F(WebSandbox, TheModulesFolderAndWhereItsLinkLeadsAreReachable) {
  fs::create_directories(folder_ / "built");
  fs::create_directories(folder_ / "loaded");
  std::ofstream(folder_ / "built" / "module.so") << "";
  fs::create_symlink(folder_ / "built" / "module.so", folder_ / "loaded" / "module.so");
  // The canonical folder resolves any link in the temp path itself, so the expected paths match
  // what sandbox_paths returns.
  const auto canonical = fs::canonical(folder_);

  // A module reached directly needs only its own folder; one reached through a symlink needs the
  // link's folder first, then the folder the link leads to.
  EXPECT_EQ(framework::gtk::sandbox_paths(canonical / "built" / "module.so"),
            (std::vector<fs::path>{canonical / "built"}));
  EXPECT_EQ(framework::gtk::sandbox_paths(canonical / "loaded" / "module.so"),
            (std::vector<fs::path>{canonical / "loaded", canonical / "built"}));
}

} // namespace
