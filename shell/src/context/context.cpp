/*
 * Builds the framework context from the identity constants and the embedded page assets, plus a
 * single capability for the sidebar windows.
 */
#include "context/context.hpp"

#include <string>

#include "context/identity.hpp"
#include "page_assets.hpp"

namespace context {

framework::Context build_context() {
  framework::Context context;
  context.identifier = std::string(app_identifier);
  context.product_name = std::string(product_name);
  context.version = std::string(app_version);
  context.assets = page_assets();
  // The one capability ties the sidebar label pattern to the nine core default permission sets
  // listed.
  context.capabilities.push_back(framework::Capability{
      .identifier = "sidebar",
      .windows = {std::string(sidebar_label_pattern)},
      .permissions = {"core:path:default", "core:event:default", "core:window:default",
                      "core:webview:default", "core:app:default", "core:image:default",
                      "core:resources:default", "core:menu:default", "core:tray:default"},
  });
  return context;
}

} // namespace context
