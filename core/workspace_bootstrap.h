#pragma once
// Preparing a folder to be the workspace: the data folder, the two notes for
// outside tools and the planner documents. Never overwrites the user's files.
#include <filesystem>
#include <string_view>

#include "base/result.h"

namespace tl {

// The note in the data folder ("README.md").
extern const std::string_view kDataReadme;
// The note in the workspace folder for an AI coding assistant ("CLAUDE.md").
extern const std::string_view kClaudeNote;

// Creates the folder and its data folder (failing with the system's text when
// either cannot be made), then writes whatever seed is missing. Seed write
// failures are ignored.
Result<void> bootstrap_workspace(const std::filesystem::path& folder);

// Like `mkdir -p`, with the system's error text.
Result<void> create_dir_all(const std::filesystem::path& dir);

}  // namespace tl
