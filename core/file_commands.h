#pragma once
// The file commands: everything the interface does with the workspace's
// files, confined to the workspace folder.
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/result.h"
#include "core/file_copy.h"
#include "core/config.h"

namespace tl {

inline constexpr std::uint64_t kPreviewLimit = 5 * 1024 * 1024;

// The whole tree as an array of entries (name, rel_path, is_dir, ext, size,
// modified, children), hidden and heavy folders left out.
Result<Json> list_files(const ConfigState& config);
// The same tree written directly as compact JSON text, members in the order
// above; what the command answers.
Result<std::string> list_files_text(const ConfigState& config);
Result<std::string> read_text_file(const ConfigState& config, const std::string& rel_path);
Result<std::string> read_file_base64(const ConfigState& config, const std::string& rel_path);
Result<void> create_dir(const ConfigState& config, const std::string& rel_parent, const std::string& name);
Result<void> create_text_file(const ConfigState& config, const std::string& rel_parent, const std::string& name,
                              const std::optional<std::string>& contents);
Result<void> write_text_file(const ConfigState& config, const std::string& rel_path, const std::string& contents);
Result<void> write_file_base64(const ConfigState& config, const std::string& rel_path, const std::string& b64);
Result<void> rename_entry(const ConfigState& config, const std::string& rel_path, const std::string& new_name);
Result<void> trash_entry(const ConfigState& config, const std::string& rel_path);
// Copies outside files and folders into rel_dest; answers the names given.
// `progress` (may be empty) is told the bytes copied as the copy goes on;
// answering false stops it.
Result<std::vector<std::string>> import_paths(const ConfigState& config, const std::string& rel_dest,
                                              const std::vector<std::string>& paths, const CopyProgress& progress = {});

// Stops every import running now (the window is closing): each fails with
// kCopyStopped and leaves nothing of its unfinished copy. Imports started
// afterwards are not affected.
void stop_all_imports();
bool import_stopped_since(std::uint64_t epoch);
std::uint64_t import_epoch();

}  // namespace tl
