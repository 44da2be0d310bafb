#pragma once
// Reading a folder's entry names through an open handle.
#include <string>
#include <vector>

#include "base/result.h"

namespace tl {

// The names in the open folder `dir_fd`, "." and ".." left out, in the
// order the system gives them. The handle itself stays open and unmoved.
Result<std::vector<std::string>> folder_names(int dir_fd);

}  // namespace tl
