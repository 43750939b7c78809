/*
 * Reads the whitelist file into a Whitelist and answers admission questions from the store that
 * holds it. Loading finds the executable through /proc/self/exe, climbs two folders, then requires
 * a readable file that is UTF-8 after any byte-order marks and is a JSON object with a boolean
 * "enabled" and an array "wxids" of strings that normalise to something non-empty. Any failure
 * yields only a status, with no ids. Queries lock the store and admit an id only when the list
 * loaded, is enabled and holds that normalised id.
 */
#include "shell/whitelist.hpp"

#include "records/account_id.hpp"
#include "records/bounded_file.hpp"
#include "records/collector_snapshot.hpp"
#include "text/json_reader.hpp"
#include "text/text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <system_error>

namespace shell {

namespace {

// The UTF-8 byte-order mark; every leading copy is stripped before the UTF-8 check.
constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

Whitelist with_status(WhitelistStatus status) {
  return Whitelist{.status = status};
}

} // namespace

std::optional<std::filesystem::path> whitelist_path_for(const std::filesystem::path& executable) {
  const auto folder = executable.parent_path();
  // A bare file name has an empty parent and a root is its own parent; either leaves nothing to
  // climb.
  if (folder.empty() || folder == executable) {
    return std::nullopt;
  }
  const auto above = folder.parent_path();
  if (above.empty() || above == folder) {
    return std::nullopt;
  }
  // For example /opt/v/bin/shell gives folder /opt/v/bin, above /opt/v, and so
  // /opt/v/app/client/whitelist_data.json.
  return above / "app" / "client" / "whitelist_data.json";
}

Whitelist load_whitelist_file(const std::filesystem::path& file) {
  auto bytes = records::read_regular_file(file);
  if (!bytes) {
    // Only an absent file counts as missing; every other read failure counts as broken.
    return with_status(bytes.error() == records::FileReadFailure::not_found
                           ? WhitelistStatus::missing
                           : WhitelistStatus::broken);
  }
  std::string_view rest = *bytes;
  while (rest.starts_with(byte_order_mark)) {
    rest.remove_prefix(byte_order_mark.size());
  }
  // Decoding replaces every ill-formed sequence, so a change means the bytes were not UTF-8.
  if (text::decode_text(rest, "utf-8") != rest) {
    return with_status(WhitelistStatus::broken);
  }
  const auto read = text::read_json(rest);
  // Unparseable text or a top-level value that is not an object is broken.
  if (!read || !read->is_object()) {
    return with_status(WhitelistStatus::broken);
  }
  const auto& document = *read;
  const auto enabled = document.find("enabled");
  const auto wxids = document.find("wxids");
  if (enabled == document.end() || !enabled->is_boolean() || wxids == document.end() ||
      !wxids->is_array()) {
    return with_status(WhitelistStatus::broken);
  }
  Whitelist list{.enabled = enabled->get<bool>(), .status = WhitelistStatus::loaded};
  for (const auto& element : *wxids) {
    // One bad element discards the whole list, not just that entry.
    if (!element.is_string()) {
      return with_status(WhitelistStatus::broken);
    }
    auto normalized = records::normalize_id(element.get_ref<const std::string&>());
    if (normalized.empty()) {
      return with_status(WhitelistStatus::broken);
    }
    list.wxids.push_back(std::move(normalized));
  }
  return list;
}

Whitelist load_whitelist() {
  std::error_code error;
  // Without the link the file cannot be located, which counts as missing rather than broken.
  const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return with_status(WhitelistStatus::missing);
  }
  const auto file = whitelist_path_for(executable);
  return file ? load_whitelist_file(*file) : with_status(WhitelistStatus::missing);
}

bool admits_normalized(WhitelistStore& store, std::string_view normalized_id) {
  const auto list = store.lock();
  // A poisoned lock, an unloaded or disabled list, or an empty id all refuse, so an unusable
  // whitelist admits no one.
  if (list.poisoned() || list->status != WhitelistStatus::loaded || !list->enabled ||
      normalized_id.empty()) {
    return false;
  }
  // A linear scan; duplicate entries change nothing.
  return std::ranges::find(list->wxids, normalized_id) != list->wxids.end();
}

bool is_whitelisted(WhitelistStore& store, std::string_view id) {
  return admits_normalized(store, records::normalize_id(id));
}

std::string whitelist_status(WhitelistStore& store) {
  const auto list = store.lock();
  if (list.poisoned()) {
    return "broken";
  }
  switch (list->status) {
  case WhitelistStatus::loaded:
    return "loaded";
  case WhitelistStatus::missing:
    return "missing";
  case WhitelistStatus::broken:
    // Falls through to the shared answer below, which also covers a status outside the three named
    // values.
    break;
  }
  return "broken";
}

std::optional<std::string> admitted_wxid(const records::CollectorSnapshot& snapshot,
                                         WhitelistStore& store, std::uint32_t pid) {
  // Any staleness in the snapshot or its bindings refuses, so a binding is used only while fresh.
  if (!snapshot.valid || snapshot.stale || snapshot.state_stale || snapshot.bindings_stale) {
    return std::nullopt;
  }
  const auto bound = snapshot.bindings.find(pid);
  if (bound == snapshot.bindings.end() || bound->second.empty()) {
    return std::nullopt;
  }
  auto normalized = records::normalize_id(bound->second);
  // Normalises once and checks through admits_normalized, so the id is not normalised twice; the
  // normalised form is what is returned.
  if (normalized.empty() || !admits_normalized(store, normalized)) {
    return std::nullopt;
  }
  return normalized;
}

} // namespace shell
