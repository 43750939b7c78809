// What the application tells the framework about itself: identity, the one capability and the
// embedded page assets.
#pragma once

#include <string>
#include <vector>

#include "framework/assets.hpp"

namespace framework {

// Grants the listed permission sets to windows whose label matches one of the patterns
// ("*" matches any run of characters). Local pages only.
struct Capability {
  std::string identifier;
  std::vector<std::string> windows;
  std::vector<std::string> permissions;
};

struct Context {
  std::string identifier;
  std::string product_name;
  std::string version;
  AssetTable assets;
  std::vector<Capability> capabilities;
};

// True when `label` matches `pattern`, where "*" matches any run of characters.
bool label_matches(std::string_view pattern, std::string_view label);

} // namespace framework
