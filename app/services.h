#pragma once
// Everything the command table needs, built once per process and shared by
// the desktop program and the headless host. No GUI dependency.
#include <memory>

#include "core/command_registry.h"
#include "core/config.h"
#include "core/event_sink.h"
#include "core/watcher.h"
#include "core/worker_pool.h"
#include "core/workspace_hooks.h"

namespace tl {

class Services {
 public:
  explicit Services(EventSink& events);
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The start-up step: load the configuration and, when the stored workspace
  // exists, widen the asset scope to it and start its watcher. Creates nothing.
  void startup();

  const CommandRegistry& registry() const { return registry_; }
  WorkerPool& workers() { return workers_; }
  WorkspaceHooks& hooks() { return hooks_; }
  ConfigState& config() { return config_; }
  WatcherState& watcher() { return watcher_; }
  EventSink& events() { return events_; }

 private:
  EventSink& events_;
  ConfigState config_;
  WatcherState watcher_;
  WorkspaceHooks hooks_;
  CommandRegistry registry_;
  WorkerPool workers_{4};
};

}  // namespace tl
