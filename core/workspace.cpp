#include "core/workspace.h"

#include <system_error>

namespace tl {

bool is_absolute_workspace(const std::string& dir) { return !dir.empty() && dir.front() == '/'; }

Result<std::filesystem::path> workspace_root(const ConfigState& config) {
  std::optional<std::string> dir;
  {
    std::lock_guard lock(config.mutex());
    dir = config.locked().workspaceDir;
  }
  // A relative path (from patch_config or a hand-edited file) would name a
  // folder under whatever the working folder happens to be: no workspace.
  if (!dir || !is_absolute_workspace(*dir)) return fail(kNoWorkspace);
  std::error_code ec;
  if (!std::filesystem::is_directory(*dir, ec)) return fail(kNoWorkspace);
  return std::filesystem::path(*dir);
}

std::optional<std::filesystem::path> data_folder(const ConfigState& config) {
  auto root = workspace_root(config);
  if (!root) return std::nullopt;
  auto dir = *root / kDataFolderName;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  return dir;
}

}  // namespace tl
