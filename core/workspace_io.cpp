/*
 * Opens, reads and replaces files below the workspace root by turning the caller's text into a
 * checked path first and then working from folder handles instead of that path alone.
 */
#include "core/workspace_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/atomic_write.h"
#include "core/workspace.h"

namespace tl {

Result<WorkspaceDir> open_workspace(const ConfigState& config) {
  auto root = workspace_root(config);
  if (!root) return fail(root.error());
  return open_workspace_dir(*root);
}

Result<UniqueFd> open_in_workspace(const WorkspaceDir& ws, std::string_view rel) {
  auto path = resolve_in_workspace(ws.canonical, rel, Target::MustExist);
  if (!path) return fail(path.error());
  // O_NONBLOCK: a named pipe without a writer reads as empty instead of
  // hanging the window.
  return open_resolved(ws, *path, O_RDONLY | O_NONBLOCK);
}

Result<void> write_in_workspace(const WorkspaceDir& ws, std::string_view rel, std::string_view contents) {
  auto entry = open_entry(ws, rel, Target::MayBeNew);
  if (!entry) return fail(entry.error());
  struct stat st{};
  // An existing folder is refused before the atomic writer runs. A failing stat, as for a new
  // file, goes on to the writer.
  if (::fstatat(entry->dir.get(), entry->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
    return fail(kTargetIsFolder);
  return write_file_atomic_at(entry->dir.get(), entry->name, contents);
}

}  // namespace tl
