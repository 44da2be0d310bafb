#pragma once
// The configuration record on disk and the commands that change it.
#include <filesystem>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/result.h"
#include "core/config.h"

namespace tl {

// The record as a JSON object with all fourteen keys in their fixed order.
OrderedJson config_to_ordered_json(const Config& config);
// The same as a plain value, for command results.
Json config_to_json(const Config& config);
// The file's text: two-space indent, fixed key order, no trailing newline.
std::string serialize_config(const Config& config);

// Reads a record from its JSON form. Missing keys take their defaults and
// unknown keys are ignored; a value of the wrong type fails with a message
// naming the key.
Result<Config> config_from_json(const Json& value);
// Parses the file's text; a key given twice at any depth also fails.
Result<Config> parse_config(std::string_view text);

// "config.json" in the per-user configuration folder, which is created.
Result<std::filesystem::path> config_path();
// The stored record, or the defaults when the file is missing or unusable.
// Never writes anything.
Config load_config();
// Replaces the file as a whole (temporary file renamed over it), so a crash
// mid-write leaves either the old or the new record.
Result<void> save_config(const Config& config);

// Shallow merge of `patch` (when it is an object) into the record's JSON form.
Result<Config> patch_config(ConfigState& state, const Json& patch);
// Sets folderIcons[rel_path] to icon, or removes it when icon is null.
Result<Config> set_folder_icon(ConfigState& state, const std::string& rel_path, const Json& icon);

}  // namespace tl
