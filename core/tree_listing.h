#pragma once
// The workspace tree as compact JSON text, written straight into a string:
// a large tree never exists as a value tree, and no depth of folders a user
// can create exhausts the stack or the open-file limit.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace tl {

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

// The extension rule of the tree: text after the last ".", unless that "."
// starts the name.
std::optional<std::string> name_extension(const std::string& name);

// The entries beneath the open folder `root_fd` as a JSON array (name,
// rel_path, is_dir, ext, size, modified, children), hidden and heavy
// folders left out, each folder's entries in byte order of their names.
Result<void> write_tree_json(int root_fd, std::string& out);

}  // namespace tl
