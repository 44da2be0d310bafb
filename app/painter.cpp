/*
 * Looks for a GPU render node and, when there is none, sets the environment variable that selects
 * CPU painting.
 */
#include "app/painter.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

namespace tl::app {

namespace {
constexpr const char* kCpuPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
}

bool has_render_node(const std::filesystem::path& dri) {
  // With an error code, a missing or unreadable directory ends the loop instead of throwing and
  // counts as having no render node.
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dri, ec), end; !ec && it != end; it.increment(ec))
    if (std::string_view(it->path().filename().native()).starts_with("renderD")) return true;
  return false;
}

void prefer_cpu_painting_without_gpu() {
  // Only a null result means unset, so even an empty value counts as the user's choice.
  if (std::getenv(kCpuPainting) || has_render_node()) return;
  setenv(kCpuPainting, "1", 0);
}

}  // namespace tl::app
