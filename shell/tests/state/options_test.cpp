/*
 * Tests that shell::parse_options reads the data directory, backend origin and anchor process from
 * the arguments after the program path. The cases show several rules. A later flag overrides an
 * earlier one. A trailing flag with no value leaves the option unset, even after an earlier value.
 * The next argument is taken as the value even if it looks like a flag. Names match only exactly,
 * in lowercase and with the value separate. Values are kept verbatim. Invalid UTF-8 bytes become
 * the replacement character.
 */
#include "shell/options.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Text = std::optional<std::string>;

TEST(Options, ParsedFromTheArgumentsAfterTheProgramPath) {
  struct Case {
    std::vector<const char*> args; // without the program path
    Text data_dir;
    Text backend_origin;
    Text anchor_process;
  };
  const Case cases[] = {
      {{}, {}, {}, {}},
      {{"--data-dir", "/d", "--backend-origin", "https://b/", "--anchor-process", "w.exe"},
       "/d",
       "https://b/",
       "w.exe"},
      {{"--data-dir", "/first", "--data-dir", "/second"}, "/second", {}, {}},
      {{"--data-dir", "/first", "--data-dir"}, {}, {}, {}},
      {{"--backend-origin", "--anchor-process", "w.exe"}, {}, "--anchor-process", {}},
      {{"--anchor-process", ""}, {}, {}, ""},
      {{"--Data-Dir", "/d", "--data-dir=/d", "--BACKEND-ORIGIN", "x", "-anchor-process", "y"},
       {},
       {},
       {}},
      {{"stray", "--anchor-process", " Weixin.exe ", "--unknown"}, {}, {}, " Weixin.exe "},
      {{"--anchor-process", "bad\xff"
                            "byte"},
       {},
       {},
       "bad\xEF\xBF\xBD"
       "byte"},
  };
  for (const auto& c : cases) {
    // The program path is put in front because parse_options skips the first element.
    std::vector<const char*> argv{"/opt/vornik/sidebar"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string trace;
    for (const auto* arg : c.args) {
      trace += std::string("[") + arg + "]";
    }
    SCOPED_TRACE(trace);

    const auto options = shell::parse_options(argv);
    EXPECT_EQ(options.data_dir.has_value(), c.data_dir.has_value());
    // data_dir holds a path, so it is compared through its string form only when both sides have a
    // value.
    if (options.data_dir && c.data_dir) {
      EXPECT_EQ(options.data_dir->string(), *c.data_dir);
    }
    EXPECT_EQ(options.backend_origin_arg, c.backend_origin);
    EXPECT_EQ(options.anchor_process, c.anchor_process);
  }
}

// With no arguments, or a single one, that one is the program path, so even "--data-dir" there is
// not read as a flag and every option stays unset.
TEST(Options, ProgramPathAloneOrNothingGivesNoOptions) {
  for (const std::vector<const char*>& argv :
       {std::vector<const char*>{}, std::vector<const char*>{"--data-dir"}}) {
    const auto options = shell::parse_options(argv);
    EXPECT_FALSE(options.data_dir || options.backend_origin_arg || options.anchor_process);
  }
}

} // namespace
