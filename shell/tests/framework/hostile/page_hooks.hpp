// What both hostile modules need of the page they live in: its script context, and a hook that
// sees every message the shell sends it.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace hostile {

inline JSCContext* page_context(WebKitWebPage* page) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  return webkit_frame_get_js_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// An emission hook runs before every handler, whichever module was loaded first. The page's
// class has its signals once it is made.
inline void hook_page_messages(GSignalEmissionHook on_message) {
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_PAGE));
  g_signal_add_emission_hook(g_signal_lookup("user-message-received", WEBKIT_TYPE_WEB_PAGE), 0,
                             on_message, nullptr, nullptr);
}

} // namespace hostile
