// A fresh temporary folder with "LOCALAPPDATA" pointing at it for the life of the object; the
// variable's earlier value comes back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

// Sets a variable for its own lifetime. The constructor saves any earlier value, and an unset
// variable saves nothing. The destructor puts the saved value back, or unsets the variable when
// none was saved.
class EnvVar {
public:
  EnvVar(std::string name, const char* value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) {
      saved_ = old;
    }
    set(value);
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;
  ~EnvVar() { set(saved_ ? saved_->c_str() : nullptr); }

  // Also used mid-test to change the value; a null value unsets the variable. The saved value
  // stays the one from before construction.
  void set(const char* value) {
    if (value == nullptr) {
      ::unsetenv(name_.c_str());
    } else {
      ::setenv(name_.c_str(), value, 1);
    }
  }

private:
  std::string name_;
  std::optional<std::string> saved_;
};

class PerUserFolder {
public:
  // `root_` is declared before `env_`, so the folder exists before LOCALAPPDATA points at it.
  PerUserFolder() : root_(make_root()), env_("LOCALAPPDATA", root_.c_str()) {}
  PerUserFolder(const PerUserFolder&) = delete;
  PerUserFolder& operator=(const PerUserFolder&) = delete;
  ~PerUserFolder() {
    // The destructor body removes the folder first; `env_` restores the variable only afterwards,
    // as the members are destroyed. The error_code overload keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  const std::filesystem::path& root() const { return root_; }
  // The folder the shell forms below LOCALAPPDATA.
  std::filesystem::path dir() const { return root_ / "VornikWin"; }

private:
  static std::filesystem::path make_root() {
    std::string pattern = (std::filesystem::temp_directory_path() / "state-test-XXXXXX").string();
    // mkdtemp fills in the six X's of `pattern` in place, so the returned path names the folder it
    // created.
    if (::mkdtemp(pattern.data()) == nullptr) {
      ADD_FAILURE() << "mkdtemp failed";
    }
    return pattern;
  }
  std::filesystem::path root_;
  EnvVar env_;
};

inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
  // Missing parent folders are created first; an existing file is truncated.
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // nullopt for a file that cannot be opened, so a missing file differs from an empty one.
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
