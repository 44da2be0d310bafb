#pragma once
// Moving an item to the user's trash, from where the file manager can
// restore it.
#include <filesystem>

#include "base/result.h"

namespace tl::platform {
// On failure, the trash facility's own description of the problem.
Result<void> move_to_trash(const std::filesystem::path& path);
}  // namespace tl::platform
