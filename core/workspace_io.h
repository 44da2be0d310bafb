#pragma once
// Reading and writing single files beneath the open workspace folder, for
// the file commands, the data documents and the bootstrap.
#include <string_view>

#include "base/result.h"
#include "core/config.h"
#include "core/unique_fd.h"
#include "core/workspace_paths.h"

namespace tl {

inline constexpr const char* kTargetIsFolder = "target is a folder";

// The workspace folder, held open for one command.
Result<WorkspaceDir> open_workspace(const ConfigState& config);

// A file inside the workspace opened for reading, beneath the workspace's
// handle, without blocking on a named pipe.
Result<UniqueFd> open_in_workspace(const WorkspaceDir& ws, std::string_view rel);
// Replaces or creates a file inside the workspace through the atomic writer;
// a link inside is written through.
Result<void> write_in_workspace(const WorkspaceDir& ws, std::string_view rel, std::string_view contents);

}  // namespace tl
