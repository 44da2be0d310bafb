#pragma once
// Is Claude Code there? The same login shell that study generation uses is
// asked for `command -v claude`, so the answer matches what a run would find.
#include <chrono>

#include "core/command_registry.h"

namespace tl {

namespace study {

// True when the user's login shell finds a `claude` command. A shell that
// has not answered within `limit` (a profile waiting for input, a slow
// network mount) counts as not finding it; it is ended with its group.
bool claude_found(std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace study

// study_claude_found, on a worker: true or false, never an error.
void register_claude_probe(CommandRegistry& registry);

}  // namespace tl
