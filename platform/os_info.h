#pragma once
// A description of the operating system, for the interface.
#include "base/json.h"

namespace tl::platform {
// {"platform", "family", "type", "version", "arch", "hostname", "locale"}
Json os_info();
}  // namespace tl::platform
