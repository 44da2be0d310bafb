#pragma once
#include <memory>

#include "core/command_registry.h"
#include "core/config.h"
#include "core/event_sink.h"
#include "core/lifetime.h"
#include "core/workspace_hooks.h"
#include "terminal/pty_state.h"

namespace tl {

// Adds pty_spawn, pty_write, pty_resize, pty_close and pty_ack to the table
// and makes choosing a workspace close every session; when the program ends,
// every terminal is hung up. The session table lives
// as long as the registry's handlers and the hook; it is returned for callers
// that want to reach it directly.
std::shared_ptr<PtyState> register_terminal_commands(CommandRegistry& registry, ConfigState& config,
                                                     EventSink& events, WorkspaceHooks& hooks,
                                                     Lifetime& lifetime, PtyOptions options = {});

}  // namespace tl
