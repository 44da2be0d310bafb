#include "terminal/login_shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "core/text.h"

namespace tl {

std::string login_shell() {
  if (const char* shell = std::getenv("SHELL"); shell && is_valid_utf8(shell)) return shell;
#ifdef __APPLE__
  return "/bin/zsh";
#else
  // zsh is rarely installed on Linux; the account's own shell is what a
  // terminal would start.
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_shell && *pw->pw_shell) return pw->pw_shell;
  return "/bin/sh";
#endif
}

}  // namespace tl
