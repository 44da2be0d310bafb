#include "app/services.h"

#include "terminal/terminal_commands.h"

namespace tl {

Services::Services(EventSink& events) : events_(events) {
  register_terminal_commands(registry_, config_, events_, hooks_);
}

Services::~Services() { workers_.wait_idle(); }

void Services::startup() {}

}  // namespace tl
