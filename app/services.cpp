/*
 * Builds the command table with its shared state and runs each command on a pool thread or on the
 * calling thread. Events pass through the tap, which also has the search index refreshed when
 * files change. A host calls startup, then start_background, and shutdown at the end.
 */
#include "app/services.h"

#include <utility>

#include "ai/commands.h"
#include "ai/study_generation.h"
#include "calendar/commands.h"
#include "core/core_commands.h"
#include "core/file_commands.h"
#include "core/set_workspace.h"
#include "search/search_commands.h"
#include "terminal/terminal_commands.h"

namespace tl {

Services::Services(EventSink& events) : tap_(events), events_(tap_) {
  register_core_commands(registry_, WorkspaceContext{config_, watcher_, hooks_, events_});
  register_ai_commands(registry_, events_, lifetime_);
  terminals_ = register_terminal_commands(registry_, config_, events_, hooks_, lifetime_);
  register_study_commands(registry_, config_);
  register_calendar_commands(registry_, config_, lifetime_);
  lifetime_.on_end([this] { watcher_.stop(); });
  lifetime_.on_end([] { study::stop_all_generations(); });
  search_ = search::register_search_commands(registry_, config_, events_);
  // Set only once search_ exists, because the callback dereferences it.
  tap_.on_files_changed([this] { search_->refresh(); });
  lifetime_.on_end([this] { search_->stop(); });
  lifetime_.on_end([] { stop_all_imports(); });
}

Services::~Services() {
  // Running jobs reach registry_ and lifetime_ through this, so none may outlast it.
  workers_.wait_idle();
  search_->stop();
}

void Services::startup() {
  run_startup(WorkspaceContext{config_, watcher_, hooks_, events_});
}

void Services::start_background() {
  if (std::exchange(background_started_, true)) return;
  search_->refresh();
}

void Services::run_worker(const std::string& name, Json args, Answer answer) {
  // Shared because the job keeps a copy, yet a refused start must still answer from here.
  auto shared = std::make_shared<Answer>(std::move(answer));
  auto started = workers_.start([this, name, args = std::move(args), shared] {
    // Started just as the window closed: the hooks have run, do nothing.
    if (lifetime_.ending()) return (*shared)(fail(kProgramEnding));
    (*shared)(registry_.call_text(name, args));
  });
  if (!started) (*shared)(fail(started.error()));
}

void Services::dispatch(const std::string& name, Json args, Answer here, Answer from_worker) {
  const Command* command = registry_.find(name);
  // An unknown name finds no command, so it falls through to call_answer.
  if (command && command->runs_on == RunsOn::Worker) return run_worker(name, std::move(args), std::move(from_worker));
  registry_.call_answer(name, args, std::move(here));
}

bool Services::shutdown(std::chrono::steady_clock::time_point deadline) {
  // Closed first, so new jobs are refused while the hooks run; the hooks come before the wait
  // because they end work it would otherwise sit out.
  workers_.close();
  lifetime_.end();
  return workers_.wait_until(deadline);
}

}  // namespace tl
