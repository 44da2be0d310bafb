#include "core/workspace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "base/os_error.h"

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

Result<void> make_data_folder(const WorkspaceDir& ws) {
  if (::mkdirat(ws.fd.get(), kDataFolderName, 0777) == 0 || errno == EEXIST) return {};
  return fail(last_os_error());
}

std::optional<std::filesystem::path> data_folder(const ConfigState& config) {
  auto root = workspace_root(config);
  if (!root) return std::nullopt;
  auto ws = open_workspace_dir(*root);
  if (!ws) return std::nullopt;
  (void)make_data_folder(*ws);
  // Only a data folder inside the workspace counts.
  auto dir = resolve_in_workspace(ws->canonical, kDataFolderName, Target::MustExist);
  if (!dir) return std::nullopt;
  return *dir;
}

}  // namespace tl
