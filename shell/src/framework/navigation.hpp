// Where a window's page may go: it stays on the origin it was opened on, and a page's request for
// another window never opens one; only web addresses leave, to the desktop's browser.
#pragma once

#include <string>
#include <string_view>

namespace framework {

// Begins with "http://" or "https://" (lower case, as the webview writes addresses).
bool is_web_address(std::string_view address);
// "scheme://authority" of an absolute address, empty for one without an authority.
std::string address_origin(std::string_view address);
// The address lies on `origin` (an empty origin matches nothing).
bool on_origin(std::string_view origin, std::string_view address);
// A document made inside the page ("data:", "blob:", a frame's "about:srcdoc"); it fetches
// nothing from elsewhere, so a frame may show it, but the window itself never goes there. An
// empty frame needs no navigation: "about:blank" is not one of these.
bool is_inline_document(std::string_view address);

} // namespace framework
