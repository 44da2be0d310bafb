#pragma once
// Named JSON documents kept as "<name>.json" in the workspace's data folder.
#include <string>

#include "base/json.h"
#include "base/result.h"
#include "core/config.h"

namespace tl {

// The document's value; an empty array when there is no workspace or no file.
Result<Json> read_data_json(const ConfigState& config, const std::string& name);
// Stores the value with members sorted at every depth, replacing the file
// as a whole so a crash never leaves half a document.
Result<void> write_data_json(const ConfigState& config, const std::string& name, const Json& data);

}  // namespace tl
