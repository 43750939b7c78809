// The whitelist file: "loaded" only for one JSON document and nothing else (after any byte-order
// marks), with its accounts, each normalised and not empty; anything else gives an empty,
// disabled list; a loaded list admits exactly its accounts when enabled.
#include "shell/whitelist.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PerUserFolder folder;
  const auto file = folder.root() / "app" / "client" / "whitelist_data.json";
  write_file(file, fuzz::text_of(data, size));

  auto list = shell::load_whitelist_file(file);
  if (list.status != shell::WhitelistStatus::loaded) {
    FUZZ_CHECK(list.status == shell::WhitelistStatus::broken);
    FUZZ_CHECK(list.wxids.empty() && !list.enabled);
    return 0;
  }
  // Byte-order marks in front are passed over; the rest is the document alone.
  auto document = fuzz::text_of(data, size);
  while (document.starts_with("\xEF\xBB\xBF"))
    document.remove_prefix(3);
  fuzz::check_whole_document(document);
  const bool enabled = list.enabled;
  const auto wxids = list.wxids;
  shell::WhitelistStore store(std::move(list));
  FUZZ_CHECK(shell::whitelist_status(store) == "loaded");
  for (const auto& wxid : wxids) {
    FUZZ_CHECK(!wxid.empty());
    FUZZ_CHECK(shell::admits_normalized(store, wxid) == enabled);
  }
  FUZZ_CHECK(!shell::admits_normalized(store, ""));
  return 0;
}
