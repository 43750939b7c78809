/*
 * Sorts addresses for a window's navigation by their plain text: web addresses by scheme, origins
 * by cutting at the authority, same-origin tests by prefix, and inline documents by fixed forms.
 */
#include "framework/navigation.hpp"

namespace framework {

bool is_web_address(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

std::string address_origin(std::string_view address) {
  const auto scheme_end = address.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) {
    return {};
  }
  const auto authority_end = address.find_first_of("/?#", scheme_end + 3);
  return std::string(address.substr(0, authority_end));
}

bool on_origin(std::string_view origin, std::string_view address) {
  if (origin.empty() || !address.starts_with(origin)) {
    return false;
  }
  const auto rest = address.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_inline_document(std::string_view address) {
  return address == "about:srcdoc" || address.starts_with("data:") || address.starts_with("blob:");
}

} // namespace framework
