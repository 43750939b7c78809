// Serves the embedded page on "app://localhost/" in one web context.
#pragma once

#include <webkit2/webkit2.h>

#include "framework/assets.hpp"

namespace framework::gtk {

// `assets` must outlive the context's requests.
void register_app_scheme(WebKitWebContext* context, const AssetTable& assets);

} // namespace framework::gtk
