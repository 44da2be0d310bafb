#pragma once
// Per-user folders named by the application identifier.
#include <filesystem>

#include "base/result.h"

namespace tl::platform {
inline constexpr const char* kAppId = "app.tallyleaf.desktop";
// The folder that holds config.json; not created here.
Result<std::filesystem::path> app_config_dir();
// The user's home folder.
Result<std::filesystem::path> home_dir();
}  // namespace tl::platform
