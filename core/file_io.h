#pragma once
// Whole-file reads that never hang on a named pipe or device that an outside
// program left in the workspace: such files read as empty or fail at once.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tl {
// All remaining bytes of an open file, or the system's error text.
Result<std::string> read_all(int fd);
// All bytes, or the system's error text.
Result<std::string> read_whole_file(const std::filesystem::path& path);
// All bytes as UTF-8 text; "stream did not contain valid UTF-8" otherwise.
Result<std::string> read_utf8_file(const std::filesystem::path& path);
}  // namespace tl
