#include "records/json_file.hpp"

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <signal.h>
#include <unicode/unistr.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "records/bounded_file.hpp"
#include "sync/poisonable.hpp"
#include "text/json_reader.hpp"

namespace records {

namespace {

namespace fs = std::filesystem;

// Shared by both writers; each write that gets as far as naming its temporary file takes one.
std::atomic<std::uint64_t> temp_counter{0};
std::mutex write_lock;
// Target path (as text) -> sequence of the last successful locked write to it.
concurrency::Poisonable<std::map<std::string, std::int64_t>> written_sequences;

std::string utf8_lossy(std::string_view bytes) {
  std::string text;
  icu::UnicodeString::fromUTF8(bytes).toUTF8String(text);
  return text;
}

// The target's folder, created with every missing folder above it; nothing for a target that
// has no folder (an empty path or a root) or whose folder cannot be created.
std::optional<fs::path> make_target_folder(const fs::path& target) {
  if (!target.has_relative_path()) {
    return std::nullopt;
  }
  auto folder = target.parent_path();
  if (!folder.empty()) {
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
      return std::nullopt;
    }
  }
  return folder;
}

std::optional<std::string> serialise(const Json& document) {
  try {
    return document.dump();
  } catch (const Json::exception&) {
    return std::nullopt; // text that is not valid UTF-8
  }
}

} // namespace

bool write_file_synced(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) {
    return false;
  }
  bool written = true;
  while (written && !text.empty()) {
    const auto count = ::write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) {
      continue;
    }
    written = count > 0;
    if (written) {
      text.remove_prefix(static_cast<std::size_t>(count));
    }
  }
  written = written && ::fsync(fd) == 0;
  return ::close(fd) == 0 && written;
}

namespace {

// "<file name>.<pid>.<n>.tmp": the pid of the writer, when the name has this form.
std::optional<pid_t> writer_of(std::string_view name) {
  if (!name.ends_with(".tmp")) {
    return std::nullopt;
  }
  name.remove_suffix(4);
  const auto counter = name.rfind('.');
  if (counter == std::string_view::npos || counter == 0) {
    return std::nullopt;
  }
  const auto pid_start = name.rfind('.', counter - 1);
  if (pid_start == std::string_view::npos) {
    return std::nullopt;
  }
  const auto digits = [](std::string_view part) {
    return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
  };
  const auto pid_text = name.substr(pid_start + 1, counter - pid_start - 1);
  if (!digits(pid_text) || !digits(name.substr(counter + 1)) || pid_text.size() > 9) {
    return std::nullopt;
  }
  return static_cast<pid_t>(std::stol(std::string(pid_text)));
}

fs::path temp_path(const fs::path& target, const fs::path& folder) {
  const std::string file_name = target.filename().native();
  const bool usable = !file_name.empty() && utf8_lossy(file_name) == file_name;
  const auto n = temp_counter.fetch_add(1);
  return folder / ((usable ? file_name : std::string("state")) + "." + std::to_string(getpid()) +
                   "." + std::to_string(n) + ".tmp");
}

bool replace_with_text(const fs::path& target, const fs::path& folder, std::string_view text) {
  const auto temp = temp_path(target, folder);
  std::error_code error;
  if (!write_file_synced(temp, text)) {
    fs::remove(temp, error);
    return false;
  }
  fs::rename(temp, target, error);
  if (error) {
    fs::remove(temp, error);
    return false;
  }
  return true;
}

} // namespace

bool write_json_atomic(const fs::path& target, const Json& document) {
  const auto folder = make_target_folder(target);
  if (!folder) {
    return false;
  }
  const auto text = serialise(document);
  return text && replace_with_text(target, *folder, *text);
}

bool write_json_atomic_locked(const fs::path& target, const Json& document, std::int64_t sequence) {
  const auto folder = make_target_folder(target);
  if (!folder) {
    return false;
  }
  std::lock_guard writing(write_lock);
  const auto key = utf8_lossy(target.native());
  {
    // A poisoned map neither refuses nor records.
    auto sequences = written_sequences.lock();
    if (!sequences.poisoned()) {
      const auto found = sequences->find(key);
      if (found != sequences->end() && found->second > sequence) {
        return false;
      }
    }
  }
  const auto text = serialise(document);
  if (!text || !replace_with_text(target, *folder, *text)) {
    return false;
  }
  auto sequences = written_sequences.lock();
  if (!sequences.poisoned()) {
    (*sequences)[key] = sequence;
  }
  return true;
}

void remove_dead_writers_leftovers(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    const auto writer = writer_of(entry->path().filename().native());
    if (writer && *writer > 0 && ::kill(*writer, 0) != 0 && errno == ESRCH &&
        entry->is_regular_file(error)) {
      fs::remove(entry->path(), error);
      error.clear();
    }
  }
}

std::optional<Json> read_json_file(const fs::path& path) {
  const auto text = read_regular_file(path);
  if (!text || text->starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  // The parser refuses ill-formed UTF-8 inside strings and every byte above 0x7F outside them,
  // so a document that parses was valid UTF-8 throughout.
  return text::read_json(*text);
}

} // namespace records
