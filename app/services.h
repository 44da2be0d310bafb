#pragma once
// Everything the command table needs, built once per process and shared by
// the desktop program and the headless host. No GUI dependency.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/command_registry.h"
#include "core/config.h"
#include "core/event_sink.h"
#include "core/lifetime.h"
#include "core/watcher.h"
#include "core/worker_pool.h"
#include "core/workspace_hooks.h"
#include "search/change_tap.h"
#include "search/indexer.h"

namespace tl {

class PtyState;

class Services {
 public:
  using Answer = tl::Answer;

  explicit Services(EventSink& events);
  // Waits for running worker commands; call shutdown first to end them.
  ~Services();
  Services(const Services&) = delete;
  Services& operator=(const Services&) = delete;

  // The start-up step: load the configuration and, when the stored workspace
  // exists, widen the asset scope to it and start its watcher. Creates nothing.
  void startup();
  // Background work of the start: the search index brought up to date. The
  // window starts it once its first frame is painted (two cores are all a
  // student may have); the headless host right after startup().
  void start_background();

  // Runs a worker command on a thread of its own; `answer` gets its result
  // as JSON text on that thread. When it cannot start (too many running, or
  // the program is ending) `answer` gets the reason at once, on this thread.
  void run_worker(const std::string& name, Json args, Answer answer);

  // The one way a host runs a command. A worker command goes to run_worker
  // and answers through `from_worker`; any other command runs here and
  // answers through `here`, at once or, for one that waits on the user,
  // later on this thread. Unknown names are refused through `here`.
  void dispatch(const std::string& name, Json args, Answer here, Answer from_worker);

  // The window has closed: refuse new worker commands, run every end hook
  // (cancel chats and key checks, hang up terminals, stop the watcher, end
  // child processes), then wait for the worker commands until `deadline`.
  // True when none is left running.
  bool shutdown(std::chrono::steady_clock::time_point deadline);

  const CommandRegistry& registry() const { return registry_; }
  // For a host that adds commands of its own (the window's plugin:<op>).
  CommandRegistry& registry() { return registry_; }
  Lifetime& lifetime() { return lifetime_; }
  WorkerPool& workers() { return workers_; }
  WorkspaceHooks& hooks() { return hooks_; }
  PtyState& terminals() { return *terminals_; }
  ConfigState& config() { return config_; }
  WatcherState& watcher() { return watcher_; }
  EventSink& events() { return events_; }

 private:
  search::ChangeTap tap_;  // before events_: every event passes through it
  EventSink& events_;
  ConfigState config_;
  WatcherState watcher_;
  WorkspaceHooks hooks_;
  Lifetime lifetime_;
  CommandRegistry registry_;
  std::shared_ptr<PtyState> terminals_;
  bool background_started_ = false;
  std::shared_ptr<search::Indexer> search_;
  WorkerPool workers_{kMaxWorkers};
};

}  // namespace tl
