// Development builds embed nothing: the page comes from the dev server.
#include "app/embedded_assets.h"

namespace tl::app {
std::span<const EmbeddedAsset> embedded_assets() { return {}; }
}  // namespace tl::app
