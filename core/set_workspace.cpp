/*
 * Switches the workspace folder and restores the stored one at start-up. set_workspace prepares
 * the folder, stores its path in the shared configuration under that object's mutex, saves it,
 * then runs the hooks, starts the watcher and sends the events; an error in the first steps
 * returns before the hooks. run_startup clears leftover temporary files and takes a shorter way:
 * one hook and the watcher, no events.
 */
#include "core/set_workspace.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/atomic_write.h"
#include "core/config_store.h"
#include "core/unique_fd.h"
#include "core/workspace.h"
#include "core/workspace_paths.h"
#include "core/workspace_bootstrap.h"

namespace tl {

Result<Config> set_workspace(const WorkspaceContext& ctx, const std::string& path_in) {
  // The stored path uses forward slashes; the folder prepared must be the
  // same one, so the conversion comes first.
  std::string path = path_in;
  for (char& c : path)
    if (c == '\\') c = '/';
  if (!is_absolute_workspace(path) || path.find('\0') != std::string::npos)
    return fail("the workspace folder must be an absolute path");

  // Comes before the path is stored, so a folder that cannot be prepared leaves the current
  // workspace in force.
  if (auto prepared = bootstrap_workspace(path); !prepared) return fail(prepared.error());

  Config copy;
  {
    std::lock_guard lock(ctx.config.mutex());
    ctx.config.locked().workspaceDir = path;
    // Copied under the lock so that saving to disk can happen without holding it.
    copy = ctx.config.locked();
  }
  if (auto saved = save_config(copy); !saved) return fail(saved.error());

  if (ctx.hooks.allow_asset_root) ctx.hooks.allow_asset_root(path);
  if (ctx.hooks.close_all_sessions) ctx.hooks.close_all_sessions();
  start_watcher(ctx.watcher, path, ctx.events);
  ctx.events.emit("fs-changed", Json(nullptr));
  ctx.events.emit("data-changed", Json(nullptr));
  return copy;
}

namespace {

// Temporary files of whole-file writes that a crash cut short.
void remove_crash_debris(const std::optional<std::string>& workspace) {
  if (auto config = config_path()) {
    UniqueFd dir(::open(config->parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) remove_stale_temps(dir.get());
  }
  if (!workspace) return;
  auto ws = open_workspace_dir(*workspace);
  if (!ws) return;
  remove_stale_temps(ws->fd.get());
  if (auto data = resolve_in_workspace(ws->canonical, kDataFolderName, Target::MustExist))
    if (auto fd = open_resolved(*ws, *data, O_RDONLY | O_DIRECTORY)) remove_stale_temps(fd->get());
}

}  // namespace

void run_startup(const WorkspaceContext& ctx) {
  Config loaded = load_config();
  remove_crash_debris(loaded.workspaceDir);
  // Copied first, as `loaded` is moved from on the next line.
  std::optional<std::string> dir = loaded.workspaceDir;
  ctx.config.set(std::move(loaded));
  if (!dir || !is_absolute_workspace(*dir)) return;
  struct stat st{};
  // stat follows links, so a link to a folder is accepted.
  if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  if (ctx.hooks.allow_asset_root) ctx.hooks.allow_asset_root(*dir);
  start_watcher(ctx.watcher, *dir, ctx.events);
}

}  // namespace tl
