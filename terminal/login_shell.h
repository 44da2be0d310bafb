#pragma once
// The user's shell, for the terminal's sessions and for running tools
// (Claude Code) through a login shell.
#include <string>

namespace tl {

// SHELL when it is set and valid UTF-8 (even when empty). Otherwise, on Linux,
// the shell of the user's account, or "/bin/sh" when the account names none;
// on macOS "/bin/zsh".
std::string login_shell();

}  // namespace tl
