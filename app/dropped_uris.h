#pragma once
// The local files named by a dropped text/uri-list. No GUI dependency, so
// the rules are tested without a window.
#include <string>
#include <string_view>
#include <vector>

namespace tl::app {

struct DroppedPaths {
  std::vector<std::string> paths;    // absolute paths of local files
  std::vector<std::string> skipped;  // URIs that name no local file (links, …)
};

// Turns the URIs of a text/uri-list into local paths. A file URI counts only
// with no host, "localhost" or `this_host` (this machine's name): the same
// path on another machine is not the file here.
DroppedPaths paths_from_uris(const std::vector<std::string>& uris, std::string_view this_host);

// The same, for this machine.
DroppedPaths paths_from_uris(const std::vector<std::string>& uris);

}  // namespace tl::app
