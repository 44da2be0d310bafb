#pragma once
// Named JSON documents kept as "<name>.json" in the workspace's data folder.
#include <string>

#include "core/config.h"
#include "core/json.h"
#include "core/result.h"

namespace tl {

// The document's value; an empty array when there is no workspace or no file.
Result<Json> read_data_json(const ConfigState& config, const std::string& name);
// Stores the value with members sorted at every depth, replacing the file
// as a whole so a crash never leaves half a document.
Result<void> write_data_json(const ConfigState& config, const std::string& name, const Json& data);

// Reads a whole file that must be UTF-8 text, with the system's error text
// or "stream did not contain valid UTF-8".
Result<std::string> read_utf8_file(const std::filesystem::path& path);

}  // namespace tl
