#include "app/services.h"

namespace tl {

Services::Services(EventSink& events) : events_(events) {}

Services::~Services() { workers_.wait_idle(); }

void Services::startup() {}

}  // namespace tl
