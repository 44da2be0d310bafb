#pragma once
// Confining paths sent by the interface to the workspace folder.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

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

}  // namespace tl
