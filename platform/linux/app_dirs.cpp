/*
 * Finds per-user folders from the environment, falling back to the password database when HOME is
 * unset or empty.
 */
#include "platform/app_dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace tl::platform {

Result<std::filesystem::path> home_dir() {
  if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
    return std::filesystem::path(pw->pw_dir);
  return fail("unknown path");
}

Result<std::filesystem::path> app_config_dir() {
  // XDG: a relative XDG_CONFIG_HOME is invalid and must be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return std::filesystem::path(xdg) / kAppId;
  auto home = home_dir();
  if (!home) return fail(home.error());
  // With HOME=/home/me this gives /home/me/.config/app.tallyleaf.desktop; a missing home folder is
  // passed on as the error.
  return *home / ".config" / kAppId;
}

}  // namespace tl::platform
