#pragma once
// The window's two schemes: "tallyleaf:" serves the interface out of the
// embedded assets, "tallyleaf-asset:" serves workspace files by absolute path.
#include <webkit2/webkit2.h>

#include <string>

#include "app/asset_scope.h"

namespace tl::app {

// `policy` (the content-security policy of every page) must outlive the context.
void register_app_scheme(WebKitWebContext* context, const std::string& policy);
// `scope` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetScope& scope);

}  // namespace tl::app
