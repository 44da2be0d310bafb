#pragma once
// What the window does with a path the page asks it to open: only what lies
// inside the workspace, and never by running it. No GUI dependency, so the
// rules are tested without a window.
#include <filesystem>
#include <string>

#include "base/result.h"

namespace tl::app {

enum class OpenHow {
  Launch,  // the default application opens it
  Reveal,  // a launcher or program: shown in the file manager, never run
};

struct OpenDecision {
  std::filesystem::path path;  // canonical
  OpenHow how = OpenHow::Launch;
};

inline constexpr const char* kOutsideWorkspace = "only files inside the workspace folder can be opened";

// `workspace` is the current workspace folder; `path` what the page sent.
Result<OpenDecision> decide_open_path(const std::filesystem::path& workspace, const std::string& path);

}  // namespace tl::app
