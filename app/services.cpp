#include "app/services.h"

#include "ai/commands.h"
#include "ai/study_generation.h"
#include "core/core_commands.h"
#include "core/set_workspace.h"
#include "terminal/terminal_commands.h"

namespace tl {

Services::Services(EventSink& events) : events_(events) {
  register_core_commands(registry_, WorkspaceContext{config_, watcher_, hooks_, events_});
  register_ai_commands(registry_, events_);
  register_terminal_commands(registry_, config_, events_, hooks_);
  register_study_commands(registry_, config_);
}

Services::~Services() { workers_.wait_idle(); }

void Services::startup() { run_startup(WorkspaceContext{config_, watcher_, hooks_, events_}); }

}  // namespace tl
