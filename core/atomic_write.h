#pragma once
// Whole-file replacement for files the program writes on its own behalf
// (configuration, data documents): a temporary file in the same folder,
// flushed, then renamed over the target with the target's permission bits,
// so a crash or a full disk never leaves a half-written file behind.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace tl {
Result<void> write_file_atomic(const std::filesystem::path& target, std::string_view contents);
}
