/*
 * Decides whether a requested path may be opened, and how. Workspace and path are both made
 * canonical before they are compared; the file's type, mode and name then choose between launching
 * and revealing.
 */
#include "app/open_rules.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "base/os_error.h"
#include "core/workspace_paths.h"

namespace tl::app {

Result<OpenDecision> decide_open_path(const std::filesystem::path& workspace, const std::string& path) {
  // C calls such as stat stop at a zero byte, so they would see a shorter path than the one given.
  if (path.find('\0') != std::string::npos || !std::filesystem::path(path).is_absolute())
    return fail("not an absolute path: " + path);
  auto root = canonical_path(workspace);
  if (!root) return fail(kOutsideWorkspace);
  auto target = canonical_path(path);
  if (!target) return fail(target.error());
  if (!path_within(*target, *root)) return fail(kOutsideWorkspace);
  struct stat st{};
  if (::stat(target->c_str(), &st) != 0) return fail(last_os_error());
  OpenDecision d{*target, OpenHow::Launch};
  // Must come before the executable test: a directory's x bits mean search permission and would
  // turn it into Reveal.
  if (S_ISDIR(st.st_mode)) return d;
  // A desktop launcher names a command; the link that was asked for may
  // carry the suffix where its target does not.
  auto is_launcher = [](std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= 8 && name.ends_with(".desktop");
  };
  const bool executable = (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
  // One x bit for anyone is enough: mode 0644 can launch, 0744 is revealed. So are pipes, sockets
  // and devices.
  if (!S_ISREG(st.st_mode) || executable || is_launcher(target->filename().string()) ||
      is_launcher(std::filesystem::path(path).filename().string()))
    d.how = OpenHow::Reveal;
  return d;
}

}  // namespace tl::app
