/*
 * Checks how account ids are normalised and how the whitelist file is found, loaded and consulted.
 * Loading yields a status together with the normalised ids, and any fault leaves an empty,
 * disabled list marked broken. A WhitelistStore answers membership through the same normalisation
 * and can be poisoned. admitted_wxid joins a collector snapshot's window bindings with the store.
 */
#include "host/link/snapshot.hpp"
#include "per_user_folder.hpp"
#include "records/account_id.hpp"
#include "shell/whitelist.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace {

using records::normalize_id;
using shell::Whitelist;
using shell::WhitelistStatus;
using shell::WhitelistStore;

// Rows trace the rule: "wxid_a_1234_5678" loses only "_5678"; "_ABCD" is all suffix and ends
// empty; the "g" in "12g4" is no hex digit; "_abc" keeps its three digits, while every stripped
// suffix here has four. Unicode spaces are trimmed and capitals lowered, so the last Σ becomes ς.
TEST(NormalizeId, TrimsLowerCasesAndStripsOneHexSuffix) {
  const std::pair<std::string, std::string> cases[] = {
      {"  Wxid_Abc_12EF \t", "wxid_abc"},
      {"wxid_a_1234_5678", "wxid_a_1234"},
      {"_ABCD", ""},
      {"wxid_12g4", "wxid_12g4"},
      {"wxid12345", "wxid12345"},
      {"_abc", "_abc"},
      {"\u3000ΣΑΣ\u00a0", "σας"},
      {"ÅNGSTRÖM_0000", "ångström"},
      {"", ""},
      {" \u2028 ", ""},
  };
  for (const auto& [id, expected] : cases) {
    EXPECT_EQ(normalize_id(id), expected) << id;
  }
}

// Writes the given bytes to the whitelist path inside a per-user folder and loads them back, so
// each row sees only its own contents.
class WhitelistFile : public testing::Test {
protected:
  Whitelist load(std::string_view bytes) {
    write_file(file, bytes);
    return shell::load_whitelist_file(file);
  }
  PerUserFolder folder;
  std::filesystem::path file = folder.root() / "app" / "client" / "whitelist_data.json";
};

TEST_F(WhitelistFile, StatusFollowsTheFileContents) {
  // One document with outer whitespace and leading marks still loads. Each of these is broken: a
  // second document, bytes after a NUL, a non-boolean flag, an id that is not a string, blank, or
  // only a suffix, a missing list, an invalid byte, or a non-object.
  const std::pair<std::string, WhitelistStatus> cases[] = {
      {R"({"enabled":true,"wxids":["A_1234"," b "]})", WhitelistStatus::loaded},
      {"\xEF\xBB\xBF\xEF\xBB\xBF{\"enabled\":true,\"wxids\":[]} \r\n\t", WhitelistStatus::loaded},
      {R"({"enabled":true,"wxids":["a"]} {})", WhitelistStatus::broken},
      {std::string(R"({"enabled":true,"wxids":["a"]})") + '\0' + "x", WhitelistStatus::broken},
      {R"({"enabled":"true","wxids":[]})", WhitelistStatus::broken},
      {R"({"enabled":true,"wxids":["a",7]})", WhitelistStatus::broken},
      {R"({"enabled":true,"wxids":["a","  "]})", WhitelistStatus::broken},
      {R"({"enabled":true,"wxids":["_abcd"]})", WhitelistStatus::broken},
      {R"({"enabled":true})", WhitelistStatus::broken},
      {"{\"enabled\":true,\"wxids\":[\"\xC3\"]}", WhitelistStatus::broken},
      {"[]", WhitelistStatus::broken},
  };
  for (const auto& [bytes, status] : cases) {
    const auto list = load(bytes);
    EXPECT_EQ(list.status, status) << bytes;
    // A list that did not load must admit nothing: it holds no ids and is not enabled.
    if (status != WhitelistStatus::loaded) {
      EXPECT_TRUE(list.wxids.empty());
      EXPECT_FALSE(list.enabled);
    }
  }
  // Ids keep file order, are stored normalised, and keep duplicates: "A_1234" and "a" both become
  // "a".
  EXPECT_EQ(load(R"({"enabled":true,"wxids":["A_1234"," b ","a"]})").wxids,
            (std::vector<std::string>{"a", "b", "a"}));
}

TEST_F(WhitelistFile, MissingFileAndWhatIsNoRegularFileInItsPlace) {
  EXPECT_EQ(shell::load_whitelist_file(file).status, WhitelistStatus::missing);
  // A directory, a pipe and a link to an endless device each take the file's place in turn, and
  // each is refused as broken.
  std::filesystem::create_directories(file);
  EXPECT_EQ(shell::load_whitelist_file(file).status, WhitelistStatus::broken);
  std::filesystem::remove(file);
  // Neither blocks nor reads without end.
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  EXPECT_EQ(shell::load_whitelist_file(file).status, WhitelistStatus::broken);
  std::filesystem::remove(file);
  std::filesystem::create_symlink("/dev/zero", file);
  EXPECT_EQ(shell::load_whitelist_file(file).status, WhitelistStatus::broken);
}

TEST(WhitelistPath, TwoFoldersAboveTheExecutable) {
  // The parent of the executable's folder gains "app/client/whitelist_data.json". An executable at
  // the root has no such ancestor, so no path comes back.
  EXPECT_EQ(shell::whitelist_path_for("/opt/shell/bin/vornik-sidebar"),
            std::filesystem::path("/opt/shell/app/client/whitelist_data.json"));
  EXPECT_EQ(shell::whitelist_path_for("/vornik-sidebar"), std::nullopt);
}

TEST(WhitelistStore, AdmitsListedIdsInAnySpelling) {
  WhitelistStore store(Whitelist{
      .wxids = {"wxid_a", "wxid_b_1234"}, .enabled = true, .status = WhitelistStatus::loaded});
  // Queries pass through the same normalisation: " WXID_A " and "wxid_a_00FF" both become
  // "wxid_a".
  EXPECT_TRUE(shell::is_whitelisted(store, " WXID_A "));
  EXPECT_TRUE(shell::is_whitelisted(store, "wxid_a_00FF"));
  EXPECT_FALSE(shell::is_whitelisted(store, "wxid_c"));
  EXPECT_FALSE(shell::is_whitelisted(store, ""));
  EXPECT_EQ(shell::whitelist_status(store), "loaded");

  WhitelistStore disabled(
      Whitelist{.wxids = {"wxid_a"}, .enabled = false, .status = WhitelistStatus::loaded});
  // A disabled list admits nothing, yet still reports "loaded".
  EXPECT_FALSE(shell::is_whitelisted(disabled, "wxid_a"));
  EXPECT_EQ(shell::whitelist_status(disabled), "loaded");

  store.poison();
  EXPECT_FALSE(shell::is_whitelisted(store, "wxid_a"));
  EXPECT_EQ(shell::whitelist_status(store), "broken");
}

TEST(AdmittedWxid, NeedsAFreshSnapshotAndNormalisesOnce) {
  // The file listed "wxid_b_1234_5678": loading kept "wxid_b_1234", as does the binding's one pass.
  WhitelistStore store(Whitelist{
      .wxids = {"wxid_a", "wxid_b_1234"}, .enabled = true, .status = WhitelistStatus::loaded});
  records::CollectorSnapshot snapshot;
  snapshot.valid = true;
  // Keys are window handles, and 13 has no binding. " WXID_A_ABCD" normalises to "wxid_a".
  snapshot.bindings = {{10, " WXID_A_ABCD"}, {11, "wxid_b_1234_5678"}, {12, "wxid_c"}};

  EXPECT_EQ(shell::admitted_wxid(snapshot, store, 10), "wxid_a");
  EXPECT_EQ(shell::admitted_wxid(snapshot, store, 11), "wxid_b_1234");
  EXPECT_EQ(shell::admitted_wxid(snapshot, store, 12), std::nullopt);
  EXPECT_EQ(shell::admitted_wxid(snapshot, store, 13), std::nullopt);

  // Flipping any one flag, either clearing valid or setting a stale one, makes the snapshot
  // unusable, so even window 10 is refused.
  for (const auto flag :
       {&records::CollectorSnapshot::valid, &records::CollectorSnapshot::stale,
        &records::CollectorSnapshot::state_stale, &records::CollectorSnapshot::bindings_stale}) {
    auto changed = snapshot;
    changed.*flag = !(changed.*flag);
    EXPECT_EQ(shell::admitted_wxid(changed, store, 10), std::nullopt);
  }
}

} // namespace
