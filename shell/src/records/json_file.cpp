#include "records/json_file.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include <unicode/unistr.h>
#include <unistd.h>

#include "sync/poisonable.hpp"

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

bool write_text(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  return !out.fail();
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
  if (!write_text(temp, text)) {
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

std::optional<Json> read_json_file(const fs::path& path) {
  std::string text;
  try {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      return std::nullopt;
    }
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
      return std::nullopt;
    }
  } catch (const std::ios_base::failure&) {
    return std::nullopt; // e.g. the path is a folder
  }
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::nullopt;
  }
  // The parser refuses ill-formed UTF-8 inside strings and every byte above 0x7F outside them,
  // so a document that parses was valid UTF-8 throughout.
  auto document = Json::parse(text, nullptr, false);
  if (document.is_discarded()) {
    return std::nullopt;
  }
  return document;
}

} // namespace records
