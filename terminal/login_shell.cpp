#include "terminal/login_shell.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/text.h"

namespace tl {

std::string login_shell() {
  if (const char* shell = std::getenv("SHELL"); shell && is_valid_utf8(shell)) return shell;
#ifdef __APPLE__
  return "/bin/zsh";
#else
  // zsh is rarely installed on Linux; the account's own shell is what a
  // terminal would start.
  // The reentrant form: study generation asks from worker threads.
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_shell &&
      *found->pw_shell)
    return found->pw_shell;
  return "/bin/sh";
#endif
}

}  // namespace tl
