/*
 * Tests the toolbar preferences file under the per-user folder. Loading reads the width and the
 * collapse map from JSON, with defaults for anything unusable. Saving writes compact JSON through
 * a temporary file, and a temporary file left by an earlier run is cleaned up. Each test uses a
 * PerUserFolder, whose dir() the preferences path must sit under. Loading is strict: the width
 * must be a JSON integer within int64 and is then clamped. The map keeps only boolean members with
 * non-empty keys. A file that is not one valid UTF-8 JSON object gives the defaults for both.
 */
#include "shell/prefs.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "per_user_folder.hpp"

namespace {

namespace fs = std::filesystem;

TEST(Prefs, PathIsToolbarPrefsOfThePerUserFolder) {
  PerUserFolder folder;
  EXPECT_EQ(shell::prefs_path(), folder.dir() / "toolbar" / "prefs.json");
}

TEST(Prefs, WidthIsAnInt64ClampedTo340Through560Else400) {
  PerUserFolder folder;
  struct Case {
    std::string width_json;
    std::int64_t width;
  };
  // An integer within int64 is clamped to 340..560, so 700 gives 560 and the int64 minimum gives
  // 340. 9223372036854775808, one past int64, is not usable and gives 400, as do fractional or
  // exponent forms of 450, strings, null and arrays.
  const Case cases[] = {
      {"700", 560},
      {"560", 560},
      {"450", 450},
      {"340", 340},
      {"100", 340},
      {"0", 340},
      {"-5", 340},
      {"-9223372036854775808", 340},
      {"9223372036854775807", 560},
      {"9223372036854775808", 400},
      {"-9223372036854775809", 400},
      {"450.0", 400},
      {"4.5e2", 400},
      {"\"450\"", 400},
      {"null", 400},
      {"[450]", 400},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width_json);
    // Every case writes an empty collapse map alongside, so only the width member varies.
    write_file(shell::prefs_path(), R"({"collapsed":{},"width":)" + c.width_json + "}");
    EXPECT_EQ(shell::load_width(), c.width);
  }
}

TEST(Prefs, CollapseMapKeepsBooleanMembersWithAKey) {
  PerUserFolder folder;
  struct Case {
    const char* file;
    shell::CollapseMap collapsed;
  };
  // The empty key, a number, null and the string "true" are dropped; a non-object or missing
  // "collapsed" gives an empty map.
  const Case cases[] = {
      {R"({"collapsed":{"default":true,"":true,"x":1}})", {{"default", true}}},
      {R"({"collapsed":{"z":false,"a":true,"n":null,"s":"true"},"width":450})",
       {{"a", true}, {"z", false}}},
      {R"({"collapsed":[true]})", {}},
      {R"({"collapsed":true})", {}},
      {R"({"width":450})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(shell::prefs_path(), c.file);
    EXPECT_EQ(shell::load_collapsed(), c.collapsed);
  }
}

TEST(Prefs, UnusableFileLoadsTheDefaults) {
  PerUserFolder folder;
  // A top-level array, a truncated object, an empty file, bytes before the opening brace, text
  // after the object, and an invalid UTF-8 byte in a key each make the whole file unusable.
  const char* files[] = {
      R"([{"width":450}])",
      R"({"width":450,)",
      "",
      "\xEF\xBB\xBF{\"width\":450,\"collapsed\":{\"default\":true}}",
      "{\"width\":450,\"collapsed\":{\"default\":true}} //",
      "{\"width\":450,\"collapsed\":{\"d\xff\":true}}",
  };
  for (const auto* file : files) {
    SCOPED_TRACE(file);
    write_file(shell::prefs_path(), file);
    EXPECT_EQ(shell::load_width(), 400);
    EXPECT_TRUE(shell::load_collapsed().empty());
  }
  // A missing file also loads the defaults.
  fs::remove(shell::prefs_path());
  EXPECT_EQ(shell::load_width(), 400);
  EXPECT_TRUE(shell::load_collapsed().empty());
}

TEST(Prefs, SaveWritesExactlyTheTwoMembersCompactAndClamped) {
  PerUserFolder folder;
  struct Case {
    std::int64_t width;
    shell::CollapseMap collapsed;
    const char* text;
  };
  // Width is clamped before writing (1000 to 560, -3 to 340). Members come in key order with no
  // spaces, and map keys are sorted by byte, so "B" precedes "a".
  const Case cases[] = {
      {1000, {{"default", false}}, R"({"collapsed":{"default":false},"width":560})"},
      {-3, {}, R"({"collapsed":{},"width":340})"},
      {450,
       {{"z", true}, {"B", false}, {"a", true}},
       R"({"collapsed":{"B":false,"a":true,"z":true},"width":450})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    shell::save_prefs(c.width, c.collapsed);
    EXPECT_EQ(read_file(shell::prefs_path()), c.text);
    // After each save no temporary file remains, so the new text reached prefs.json by moving it.
    EXPECT_FALSE(fs::exists(folder.dir() / "toolbar" / "prefs.json.tmp"));
  }
  // Save then load gives back the same width and map.
  shell::save_prefs(500, {{"default", true}});
  EXPECT_EQ(shell::load_width(), 500);
  EXPECT_EQ(shell::load_collapsed(), (shell::CollapseMap{{"default", true}}));
}

TEST(Prefs, FailedWritesLeaveThePreviousFile) {
  PerUserFolder folder;
  const auto prefs = shell::prefs_path();
  const auto temp = folder.dir() / "toolbar" / "prefs.json.tmp";
  shell::save_prefs(450, {});

  // The temporary file cannot be created: nothing changes.
  fs::create_directories(temp / "occupant");
  shell::save_prefs(500, {});
  EXPECT_EQ(read_file(prefs), R"({"collapsed":{},"width":450})");
  fs::remove_all(temp);

  // The move fails: the new text stays in the temporary file.
  fs::remove(prefs);
  // A non-empty directory at prefs.json makes the final move fail, so the new text is left in the
  // temporary file and the directory stays.
  fs::create_directories(prefs / "occupant");
  shell::save_prefs(500, {});
  EXPECT_EQ(read_file(temp), R"({"collapsed":{},"width":500})");
  EXPECT_TRUE(fs::is_directory(prefs));
}

// Another user's link at the temporary name must not redirect the write into its target, and a
// killed writer's temporary file goes at the next start.
TEST(Prefs, TemporaryFileIsNeitherFollowedNorLeftFromAnEarlierRun) {
  PerUserFolder folder;
  const auto temp = shell::prefs_temp_path();
  EXPECT_EQ(temp, folder.dir() / "toolbar" / "prefs.json.tmp");
  const auto victim = folder.root() / "victim.txt";
  write_file(victim, "keep");
  fs::create_directories(temp.parent_path());
  // The temporary name is a symbolic link pointing at a file outside the per-user folder.
  fs::create_symlink(victim, temp);

  // The save will not write through the link: the target keeps its text and no preferences file
  // appears.
  shell::save_prefs(450, {});
  EXPECT_EQ(read_file(victim), "keep");
  EXPECT_FALSE(fs::exists(shell::prefs_path())) << "nothing was written through the link";

  // remove_prefs_leftover removes the link itself, not its target, as symlink_status and the
  // unchanged victim show.
  shell::remove_prefs_leftover();
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp)));
  EXPECT_EQ(read_file(victim), "keep");
  shell::save_prefs(450, {});
  // A truncated temporary file, such as a killed writer leaves, is removed while the complete
  // prefs.json is untouched.
  write_file(temp, R"({"collapsed":{},"width":5)");
  shell::remove_prefs_leftover();
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_file(shell::prefs_path()), R"({"collapsed":{},"width":450})");
}

} // namespace
