#include "app/services.h"

#include "ai/commands.h"

namespace tl {

Services::Services(EventSink& events) : events_(events) { register_ai_commands(registry_, events_); }

Services::~Services() { workers_.wait_idle(); }

void Services::startup() {}

}  // namespace tl
