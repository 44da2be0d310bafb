/*
 * Finds files built into the program by exact path and unpacks them with zlib on request; where
 * nothing is embedded, every lookup gives null.
 */
#include "app/embedded_assets.h"

#include <zlib.h>

namespace tl::app {

const EmbeddedAsset* find_embedded_asset(std::string_view path) {
  for (const auto& a : embedded_assets())
    if (path == a.path) return &a;
  return nullptr;
}

std::optional<std::string> inflate_asset(const EmbeddedAsset& asset) {
  std::string out(asset.size, '\0');
  uLongf size = static_cast<uLongf>(asset.size);
  int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &size, asset.data, static_cast<uLong>(asset.packed_size));
  // uncompress sets `size` to the bytes it wrote, so data that unpacks short is refused too.
  if (rc != Z_OK || size != asset.size) return std::nullopt;
  return out;
}

}  // namespace tl::app
