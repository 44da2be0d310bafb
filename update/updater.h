#pragma once
// The updater: asks the update service for a newer version, and installs one
// over a per-user install. Runs on a worker thread; every network wait asks
// `cancelled` about ten times a second, so closing the window ends it.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "update/package.h"

namespace tl::update {

struct UpdaterSettings {
  std::string host;        // empty: no update service, nothing is checked
  std::string public_key;  // Base64 of the minisign public key file
  std::string running_version;
  std::string target = "linux";
  std::string arch;
  std::string ca_file;  // test builds only: the local server's certificate
  std::filesystem::path exe;       // the running program's real path
  std::filesystem::path data_dir;  // XDG_DATA_HOME or ~/.local/share
  SwapOptions swap;                // its bin_dir: ~/.local/bin
  std::function<bool()> cancelled;
};

// The build's settings for the program that is running.
UpdaterSettings settings_for_this_program();

struct Offer {
  std::string version;
  std::string notes;
  // False when the program cannot replace itself (the package manager owns
  // it, or it runs from a build tree): then the download page is the way.
  bool installable = false;
};

// nullopt when no service is configured or it has nothing newer (204).
Result<std::optional<Offer>> check_for_update(const UpdaterSettings& settings);

// Fetches the offer again, downloads its package (capped), verifies the
// signature with the configured key and only then swaps the new files in.
// Answers the path of the newly installed program, to restart into.
Result<std::filesystem::path> install_update(const UpdaterSettings& settings);

}  // namespace tl::update
