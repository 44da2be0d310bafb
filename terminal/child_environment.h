#pragma once
// The environment the core hands the programs it starts: the terminal's
// shells and Claude Code run for study sets.
#include <string>
#include <vector>

namespace tl {

// The core's environment without anything that would make a Claude Code
// started from it think it runs inside another one, or hand it the core's
// own credentials (every CLAUDE* and ANTHROPIC* variable).
std::vector<std::string> child_environment();

// The same for a shell on a colour terminal: TERM, COLORTERM and FORCE_COLOR
// set for 256 colours and true colour.
std::vector<std::string> terminal_environment();

}  // namespace tl
