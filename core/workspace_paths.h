#pragma once
// Confining paths sent by the interface to the workspace folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/unique_fd.h"

namespace tl {

inline constexpr const char* kInvalidPath = "invalid path";
inline constexpr const char* kEscapes = "path escapes workspace";
inline constexpr const char* kNoParent = "no parent";
inline constexpr const char* kNoFileName = "no file name";
inline constexpr const char* kInvalidName = "invalid name";

enum class Target {
  // Must exist; answers its link-free path (links are followed).
  MustExist,
  // May be new; its folder must exist. An existing link is followed and its
  // target must lie inside too.
  MayBeNew,
  // Must exist; answers the entry itself, a link included, not what it
  // points to (renaming or trashing a link acts on the link).
  Entry,
};

// `rel` is "/"-separated (a backslash counts as "/"), relative to root; "."
// and empty segments are ignored, ".." is refused. A leading "/" makes it
// absolute, accepted only when it names something inside root.
Result<std::filesystem::path> resolve_in_workspace(const std::filesystem::path& root, std::string_view rel,
                                                   Target target);

// The name without surrounding white space, or "invalid name".
Result<std::string> validate_entry_name(std::string_view name);

// Whether `path` is `root` or lies below it, compared name by name. Both must
// already be canonical.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& root);

// The canonical (absolute, link-free) form of an existing path.
Result<std::filesystem::path> canonical_path(const std::filesystem::path& path);

// The workspace folder held open: paths are opened beneath this handle, so a
// folder swapped for a link after a check can never lead out.
struct WorkspaceDir {
  std::filesystem::path canonical;
  UniqueFd fd;
};
Result<WorkspaceDir> open_workspace_dir(const std::filesystem::path& root);

// Opens `rel` (relative, free of links and "..") beneath `dir_fd` in one
// step, following no link on the way; a link met there fails with "path
// escapes workspace". `flags` as for open(2).
Result<UniqueFd> open_beneath(int dir_fd, const std::filesystem::path& rel, int flags, mode_t mode = 0);

// Opens what resolve_in_workspace answered for this workspace.
Result<UniqueFd> open_resolved(const WorkspaceDir& ws, const std::filesystem::path& resolved, int flags);

// A single entry of an opened folder inside the workspace: where a write,
// a creation or a rename acts.
struct EntryRef {
  UniqueFd dir;               // the folder, opened beneath the workspace
  std::string name;           // one name inside it
  std::filesystem::path path; // the same as a path, for messages and trash
};
// The entry named by `rel` in its folder. With Target::MayBeNew a link is
// followed (to a place inside) and the entry is the file it points to; with
// Target::Entry the link itself is the entry.
Result<EntryRef> open_entry(const WorkspaceDir& ws, std::string_view rel, Target target);

}  // namespace tl
