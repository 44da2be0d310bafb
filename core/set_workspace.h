#pragma once
// Making a folder the workspace: prepare it, store it, widen the asset
// scope, close the terminals, watch it, and tell every view to re-read.
#include <string>

#include "core/config.h"
#include "core/event_sink.h"
#include "core/watcher.h"
#include "core/workspace_hooks.h"

namespace tl {

struct WorkspaceContext {
  ConfigState& config;
  WatcherState& watcher;
  const WorkspaceHooks& hooks;
  EventSink& events;
};

Result<Config> set_workspace(const WorkspaceContext& ctx, const std::string& path);

// The start-up step: load the configuration and, when the stored workspace
// is an existing folder, widen the asset scope to it and watch it. It never
// creates anything and cannot fail.
void run_startup(const WorkspaceContext& ctx);

}  // namespace tl
