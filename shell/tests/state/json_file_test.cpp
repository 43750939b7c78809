#include "records/json_file.hpp"

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "per_user_folder.hpp"
#include "records/bounded_file.hpp"
#include "records/paths.hpp"
#include "text/json_reader.hpp"

namespace {

namespace fs = std::filesystem;
using records::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Names of the files created in one folder, as the kernel reports them.
class CreatedFiles {
public:
  // Non-blocking, so take returns once the queued events are used up; only IN_CREATE events are
  // queued.
  explicit CreatedFiles(const fs::path& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0);
  }
  CreatedFiles(const CreatedFiles&) = delete;
  CreatedFiles& operator=(const CreatedFiles&) = delete;
  ~CreatedFiles() { ::close(fd_); }

  std::vector<std::string> take() {
    std::vector<std::string> names;
    // Each event is a header followed by len bytes of nul-padded name; the buffer is aligned so
    // the cast to inotify_event is valid.
    alignas(inotify_event) char buffer[8192];
    for (;;) {
      const auto length = ::read(fd_, buffer, sizeof buffer);
      // With IN_NONBLOCK an empty queue makes read fail instead of waiting, which ends the
      // collection.
      if (length <= 0) {
        return names;
      }
      for (ssize_t at = 0; at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        names.emplace_back(event->name);
        // Steps over the header and its name to the next event from the same read.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

private:
  int fd_;
};

std::string temp_name(const std::string& file, std::uint64_t n) {
  return file + "." + std::to_string(getpid()) + "." + std::to_string(n) + ".tmp";
}

// The counter value in a temporary name "<file>.<pid>.<n>.tmp".
std::uint64_t counter_of(const std::string& name) {
  const auto end = name.rfind(".tmp");
  // The counter lies between the last dot before ".tmp" and ".tmp": in "toolbar.json.1234.7.tmp"
  // this gives "7".
  const auto start = name.rfind('.', end - 1) + 1;
  return std::stoull(name.substr(start, end - start));
}

std::vector<std::string> folder_listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorted so comparisons do not depend on directory order.
  std::sort(names.begin(), names.end());
  return names;
}

// Both wrappers share one signature so tests can loop over the two writers; the locked one always
// passes sequence 1.
bool write_plain(const fs::path& target, const Json& document) {
  return records::write_json_atomic(target, document);
}

bool write_locked(const fs::path& target, const Json& document) {
  return records::write_json_atomic_locked(target, document, 1);
}

TEST(JsonFileWriters, WriteCompactJsonInKeyByteOrderIntoNewFolders) {
  PerUserFolder folder;
  // Keys come out sorted by byte, so "B" (0x42) precedes "a" (0x61), and nested objects are sorted
  // too.
  const Json document = {{"b", 1}, {"a", {{"y", {1, 2}}, {"x", "é"}}}, {"B", true}};
  for (const auto write : {write_plain, write_locked}) {
    const auto target =
        folder.root() / (write == write_plain ? "plain" : "locked") / "deep" / "record.json";
    ASSERT_TRUE(write(target, document));
    EXPECT_EQ(read_file(target), R"({"B":true,"a":{"x":"é","y":[1,2]},"b":1})");
    // Only the record is left, so the temporary was moved into place, and the missing folders
    // above it were created.
    EXPECT_THAT(folder_listing(target.parent_path()), ElementsAre("record.json"));

    // A second write replaces the existing file.
    ASSERT_TRUE(write(target, Json::array()));
    EXPECT_EQ(read_file(target), "[]");
  }
}

TEST(JsonFileWriters, RefuseTargetsWithoutAFolderAndTextThatIsNotUtf8) {
  PerUserFolder folder;
  const auto broken = Json{{"text", "\xff"}};
  const auto target = folder.dir() / "broken.json";
  for (const auto write : {write_plain, write_locked}) {
    // Neither the empty path nor "/" names a file inside a folder, and broken holds text that is
    // not UTF-8.
    EXPECT_FALSE(write("", Json::object()));
    EXPECT_FALSE(write("/", Json::object()));
    EXPECT_FALSE(write(target, broken));
  }
  // No attempt left anything behind, not even a temporary.
  EXPECT_FALSE(fs::exists(target));
  EXPECT_THAT(folder_listing(folder.dir()), IsEmpty());
}

TEST(JsonFileWriters, FolderThatCannotBeCreatedGivesFalseAndNoTemporaryFile) {
  PerUserFolder folder;
  // A regular file where a folder must go makes creating the target's folders fail.
  write_file(folder.root() / "blocker", "a file where a folder should be");
  const auto target = folder.root() / "blocker" / "sub" / "toolbar.json";
  CreatedFiles created(folder.root());

  EXPECT_FALSE(records::write_json_atomic(target, Json::object()));
  EXPECT_FALSE(records::write_json_atomic_locked(target, Json::object(), 1));

  // The inotify watch shows no temporary was created even briefly, which the listing alone could
  // not prove.
  EXPECT_THAT(created.take(), IsEmpty());
  EXPECT_THAT(folder_listing(folder.root()), ElementsAre("blocker"));
}

TEST(JsonFileWriters, TemporaryNamesTakeConsecutiveCounterValuesOnlyWhenNamed) {
  PerUserFolder folder;
  fs::create_directories(folder.dir());
  write_file(folder.root() / "blocker", "a file where a folder should be");
  CreatedFiles created(folder.dir());
  const auto toolbar = records::toolbar_json_path();

  // The counter is shared by both writers and all targets, and only writes that get as far as
  // naming a temporary take a value: the failed folder creation and the invalid UTF-8 take none,
  // so the three names carry first, first + 1 and first + 2.
  ASSERT_TRUE(records::write_json_atomic_locked(toolbar, {{"beat", 1}}, 1));
  EXPECT_FALSE(records::write_json_atomic(folder.root() / "blocker" / "x.json", Json::object()));
  EXPECT_FALSE(records::write_json_atomic(toolbar, {{"bad", "\xc3"}}));
  ASSERT_TRUE(records::write_json_atomic(toolbar, {{"beat", 2}}));
  // A target whose name is not UTF-8 is still written, but its temporary is named "state" instead
  // of after the file.
  ASSERT_TRUE(records::write_json_atomic(folder.dir() / "not-utf8-\xff.json", Json::object()));

  const auto names = created.take();
  ASSERT_EQ(names.size(), 3u);
  const auto first = counter_of(names[0]);
  EXPECT_THAT(names,
              ElementsAre(temp_name("toolbar.json", first), temp_name("toolbar.json", first + 1),
                          temp_name("state", first + 2)));
  EXPECT_EQ(read_file(toolbar), R"({"beat":2})");
}

TEST(JsonFileWriters, LockedWriteRefusesOnlyALowerSequenceForTheSameTarget) {
  PerUserFolder folder;
  const auto toolbar = records::toolbar_json_path();
  const auto windows = records::shared_windows_path();
  struct Step {
    fs::path target;
    std::int64_t sequence;
    bool written;
  };
  // Traced: toolbar 7 is written, 5 refused, 7 again written since only a lower sequence is
  // refused, 6 refused, 8 written; windows keeps its own record, so 1 is written twice and then 0
  // refused.
  const Step steps[] = {
      {toolbar, 7, true}, {toolbar, 5, false}, {toolbar, 7, true}, {toolbar, 6, false},
      {windows, 1, true}, {toolbar, 8, true},  {windows, 1, true}, {windows, 0, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.target.filename().string() + " " + std::to_string(step.sequence));
    const auto before = read_file(step.target);
    const Json document = {{"seq", step.sequence}};
    EXPECT_EQ(records::write_json_atomic_locked(step.target, document, step.sequence),
              step.written);
    // A refused write leaves the previous bytes untouched.
    EXPECT_EQ(read_file(step.target), step.written ? document.dump() : before);
  }
}

TEST(JsonFileWriters, FailedMoveRemovesItsTemporaryFileAndRecordsNoSequence) {
  PerUserFolder folder;
  const auto target = folder.dir() / "moved.json";
  // A non-empty folder at the target path makes the final move fail.
  write_file(target / "occupant", "a non-empty folder where the file should go");

  EXPECT_FALSE(records::write_json_atomic_locked(target, {{"seq", 9}}, 9));
  EXPECT_FALSE(records::write_json_atomic(target, Json::object()));
  // Both failed writes removed their temporaries.
  EXPECT_THAT(folder_listing(folder.dir()), ElementsAre("moved.json"));

  fs::remove_all(target);
  // Sequence 3 is accepted below the failed 9, so a failed write records no sequence.
  EXPECT_TRUE(records::write_json_atomic_locked(target, {{"seq", 3}}, 3));
  EXPECT_EQ(read_file(target), R"({"seq":3})");
}

TEST(JsonFileWriters, ConcurrentLockedWritesEndWithTheHighestSequence) {
  PerUserFolder folder;
  const auto toolbar = records::toolbar_json_path();
  std::vector<std::int64_t> beats{1, 2, 3, 4, 5, 6, 7, 8};
  // Threads start in random order; a lower beat either lands before 8 and is overwritten, or comes
  // after it and is refused.
  std::shuffle(beats.begin(), beats.end(), std::mt19937(std::random_device{}()));
  std::vector<std::thread> writers;
  for (const auto beat : beats) {
    writers.emplace_back([&, beat] {
      records::write_json_atomic_locked(toolbar, {{"beat", beat}}, beat);
    });
  }
  for (auto& writer : writers) {
    writer.join();
  }
  EXPECT_EQ(read_file(toolbar), R"({"beat":8})");
  // No temporary remains from any writer.
  EXPECT_THAT(folder_listing(folder.dir()), ElementsAre("toolbar.json"));
}

TEST(JsonFileWriters, LeftoversOfDeadWritersAreRemovedAndNothingElse) {
  PerUserFolder folder;
  fs::create_directories(folder.dir());
  // The child exits at once and is reaped, so its pid names no running process here.
  const pid_t child = ::fork();
  if (child == 0) {
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const auto dead = std::to_string(child);
  const auto live = std::to_string(::getpid());
  for (const std::string& name :
       {"toolbar.json." + dead + ".4.tmp", std::string("state.") + dead + ".0.tmp",
        "toolbar.json." + live + ".5.tmp", std::string("toolbar.json"), "notes." + dead + ".tmp",
        "notes.x." + dead + ".tmp"}) {
    write_file(folder.dir() / name, "{}");
  }
  records::remove_dead_writers_leftovers(folder.dir());
  EXPECT_THAT(folder_listing(folder.dir()),
              testing::UnorderedElementsAre("toolbar.json." + live + ".5.tmp", "toolbar.json",
                                            "notes." + dead + ".tmp", "notes.x." + dead + ".tmp"));
}

TEST(ReadJsonFile, AcceptsOneDocumentWithTrailingWhiteSpaceOnly) {
  PerUserFolder folder;
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<Json> expected;
  };
  // Only space, tab, CR and LF may follow the document; a form feed, a NUL anywhere, a byte-order
  // mark, ill-formed UTF-8 or a UTF-8 encoded surrogate fail the whole file, and the largest
  // 64-bit unsigned value is kept exactly.
  const Case cases[] = {
      {"empty object and line break", "{}\n", Json::object()},
      {"white space around", " \t\r\n[1,\"é\"] \t\r\n", Json{1, "é"}},
      {"big unsigned integer", "18446744073709551615", Json(18446744073709551615ull)},
      {"empty file", "", std::nullopt},
      {"other text after the document", "{} x", std::nullopt},
      {"second document", "{}{}", std::nullopt},
      {"form feed after the document", "{}\f", std::nullopt},
      {"NUL and text after the document", std::string("{}\0x", 4), std::nullopt},
      {"NUL after white space", std::string("{} \n\0", 5), std::nullopt},
      {"NUL before the document", std::string("\0{}", 3), std::nullopt},
      {"byte-order mark", "\xEF\xBB\xBF{}", std::nullopt},
      {"ill-formed UTF-8 in a string", "{\"a\":\"\xC3\x28\"}", std::nullopt},
      {"surrogate encoded in UTF-8", "[\"\xED\xA0\x80\"]", std::nullopt},
      {"byte above 0x7F outside strings", "{}\xA0", std::nullopt},
      {"syntax error", "{\"a\":}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = folder.dir() / "read.json";
    write_file(path, c.bytes);
    EXPECT_EQ(records::read_json_file(path), c.expected);
  }
  // A missing file and a folder both give nullopt.
  EXPECT_EQ(records::read_json_file(folder.dir() / "missing.json"), std::nullopt);
  EXPECT_EQ(records::read_json_file(folder.dir()), std::nullopt);
}

// What another program (or a hostile link) may leave at a per-user path is refused at once:
// nothing blocks on a FIFO, nothing reads a device or a huge file to its end, and no nesting
// deep enough to exhaust a stack is built.
TEST(ReadJsonFile, ReadsOnlySmallRegularFilesOfBoundedNesting) {
  PerUserFolder folder;
  fs::create_directories(folder.dir());
  const auto nested = [](std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
  };
  const auto at_limit = folder.dir() / "at-limit.json";
  // Exactly json_depth_limit levels of nesting are still accepted.
  write_file(at_limit, nested(text::json_depth_limit));
  const auto linked = folder.dir() / "linked.json";
  fs::create_symlink(at_limit, linked);
  const auto deep = folder.dir() / "deep.json";
  // Nesting far past the depth limit, which must be refused without recursing that deep.
  write_file(deep, "{\"seq\":1,\"payload\":" + nested(100000) + "}");
  const auto large = folder.dir() / "large.json";
  // Two bytes over small_file_limit, counting the brackets.
  write_file(large, "[" + std::string(records::small_file_limit, ' ') + "]");
  const auto fifo = folder.dir() / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const auto device = folder.dir() / "device.json";
  // Following this link reaches a device, not a regular file.
  fs::create_symlink("/dev/zero", device);

  EXPECT_TRUE(records::read_json_file(at_limit));
  EXPECT_TRUE(records::read_json_file(linked)) << "a link to a regular file is followed";
  for (const auto& refused : {deep, large, fifo, device}) {
    EXPECT_EQ(records::read_json_file(refused), std::nullopt) << refused;
  }
}

} // namespace
