#include "core/workspace.h"

#include <system_error>

namespace tl {

Result<std::filesystem::path> workspace_root(const ConfigState& config) {
  std::optional<std::string> dir;
  {
    std::lock_guard lock(config.mutex());
    dir = config.locked().workspaceDir;
  }
  if (!dir) return fail(kNoWorkspace);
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
