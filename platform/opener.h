#pragma once
// Hands URLs, files and folders to the desktop's default applications.
#include <string>

#include "base/result.h"

namespace tl::platform {

// Only web, mail and phone links are opened.
bool is_openable_url(const std::string& url);

// The default browser (or mail/phone handler) for a URL.
Result<void> open_url(const std::string& url);

// The default application for an existing file or folder (absolute path).
Result<void> open_path(const std::string& path);

// Shows a file selected in the file manager without opening it; where no
// file manager answers, its folder is opened instead.
Result<void> reveal_path(const std::string& path);

}  // namespace tl::platform
