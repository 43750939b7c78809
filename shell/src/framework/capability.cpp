/*
 * Decides which window labels the context's capabilities let use the event commands, matching
 * labels against patterns where only "*" is special.
 */
#include "framework/capability.hpp"

#include <algorithm>

namespace framework {

// Glob with "*" only: on a mismatch, let the last "*" swallow one more character and retry.
bool label_matches(std::string_view pattern, std::string_view label) {
  std::size_t p = 0;
  std::size_t l = 0;
  std::size_t star = std::string_view::npos;
  std::size_t star_label = 0;
  // For "a*c" and "abbc": the star is noted at label index 1, "c" fails on each "b" and the star
  // takes one more character per retry, then the final "c" matches.
  while (l < label.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_label = l;
    } else if (p < pattern.size() && pattern[p] == label[l]) {
      ++p;
      ++l;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      l = ++star_label;
    } else {
      return false;
    }
  }
  // Trailing stars match nothing, so "main*" matches "main".
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

bool may_listen(const Context& context, std::string_view label) {
  return std::ranges::any_of(context.capabilities, [&](const Capability& capability) {
    const bool grants_events = std::ranges::any_of(capability.permissions, [](const auto& p) {
      return p == "core:event:default" || p == "core:default";
    });
    return grants_events && std::ranges::any_of(capability.windows, [&](const auto& pattern) {
             return label_matches(pattern, label);
           });
  });
}

} // namespace framework
