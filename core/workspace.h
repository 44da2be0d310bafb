#pragma once
// The workspace folder: where it is taken from and its hidden data folder.
#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "core/config.h"
#include "core/workspace_paths.h"

namespace tl {

inline constexpr const char* kNoWorkspace = "no workspace folder set";
inline constexpr const char* kDataFolderName = ".tallyleaf";

// Only an absolute path can name the workspace; anything else counts as none.
bool is_absolute_workspace(const std::string& dir);

// The stored workspace folder when it names an existing directory (a link to
// one counts); otherwise "no workspace folder set". Holds the configuration
// lock only while it copies the path.
Result<std::filesystem::path> workspace_root(const ConfigState& config);

// The data folder, created when missing; none without a workspace or when
// it is a link leading out of it. A failure to create it is ignored.
std::optional<std::filesystem::path> data_folder(const ConfigState& config);

// Creates the data folder beneath the opened workspace unless something of
// that name is there already.
Result<void> make_data_folder(const WorkspaceDir& ws);

}  // namespace tl
