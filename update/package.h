#pragma once
// Installing an update package over a per-user install.
//
// The package is the per-user tarball that scripts/package.sh makes: a gzip'd
// tar holding one top folder, and in it `app/` (bin/, share/) and install.sh.
// The installed program lives in <data>/tallyleaf/ (packaging/user-install.sh),
// so an update unpacks `app/` into a fresh folder beside it and swaps the two
// folders in one rename: the install is the old one or the new one, never a mix.
// Where the file system has no such rename, the old folder is renamed aside
// and the new one in, with the user's command made a launcher first
// (update/launcher.h) that puts the old folder back after a kill between.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tl::update {

// A package unpacks to a few megabytes; this stops a runaway archive.
inline constexpr std::uint64_t kMaxUnpackedBytes = 1024ull * 1024 * 1024;

enum class InstallKind {
  PerUser,  // <data>/tallyleaf/bin/tallyleaf: the program may replace itself
  System,   // under /usr: the package manager owns it
  Other,    // a build tree or a copy somewhere else
};

// `exe` is the running program's real path, `data_dir` the user's data folder
// (XDG_DATA_HOME or ~/.local/share).
InstallKind classify_install(const std::filesystem::path& exe, const std::filesystem::path& data_dir);
std::filesystem::path per_user_root(const std::filesystem::path& data_dir);

// Unpacks the package's app/ folder into `dest`, an existing empty folder.
// Only folders and regular files; any other entry, a name leaving the folder
// or a second top folder fails the whole unpacking.
Result<void> unpack_package(const std::filesystem::path& package, const std::filesystem::path& dest);

// Where the package names its own version (scripts/package.sh writes it).
inline constexpr const char* kVersionFile = "share/tallyleaf/version";

struct SwapOptions {
  // The user's command folder (~/.local/bin), for the launcher; needed only
  // where the two folders cannot trade names in one step.
  std::filesystem::path bin_dir;
  // Test builds only: false takes the two-rename way on any file system, and
  // stop_between_renames ends the process after the first rename, as a kill
  // would, with kStoppedBetweenRenames as its exit code.
  bool exchange = true;
  bool stop_between_renames = false;
};
inline constexpr int kStoppedBetweenRenames = 86;

// Unpacks beside `root` and swaps the new folder in; on any failure `root`
// is left exactly as it was. The unpacked tree must hold bin/tallyleaf and
// name `version` as its own in kVersionFile.
Result<void> install_package(const std::filesystem::path& package, const std::filesystem::path& root,
                             std::string_view version, const SwapOptions& swap = {});

// Where a download lands while it is checked: beside the install, on the
// same file system.
inline constexpr const char* kDownloadName = ".tallyleaf-update.tar.gz";

// Removes what an interrupted download or install left beside `root`.
void remove_leftovers(const std::filesystem::path& root);

}  // namespace tl::update
