#pragma once
// The per-user command (~/.local/bin/tallyleaf) as a small launcher outside
// the program's folder. Where the file system cannot trade two folders' names
// in one step, an update renames the old folder aside and then the new one
// in; a kill between the two leaves no folder at the install's path. The
// launcher finds that and puts the old folder back before starting, so the
// command and the menu entry always start the old program or the new one.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl::update {

// Folders an update moves aside start with this; the launcher looks for them.
inline constexpr std::string_view kOldPrefix = ".tallyleaf-old.";
inline constexpr std::string_view kLauncherMark = "# Tallyleaf launcher";

// The launcher's text for the program folder `root`.
std::string launcher_script(const std::filesystem::path& root);

// Makes `bin_dir`/tallyleaf the launcher for `root` and points the menu entry
// (<data>/applications/, written by the per-user install) at it. Replaces only
// what the per-user install made: a link to the program, or a launcher; a
// command of the user's own fails with nothing changed.
Result<void> ensure_launcher(const std::filesystem::path& root, const std::filesystem::path& bin_dir);

}  // namespace tl::update
