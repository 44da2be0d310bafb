#pragma once
// Registers the core's commands: configuration, file commands and data
// documents.
#include "core/command_registry.h"
#include "core/set_workspace.h"

namespace tl {
void register_core_commands(CommandRegistry& registry, const WorkspaceContext& ctx);
}  // namespace tl
