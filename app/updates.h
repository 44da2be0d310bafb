#pragma once
// The window's side of the updater: the check and the install as worker
// jobs, and which program a restart starts.
#include <functional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace tl::app {

// null, or {"version", "notes", "installable"}; quietly null without an
// update service.
Result<Json> check_update_job(std::function<bool()> cancelled);
// Downloads, verifies and installs; null once the new program is in place.
Result<Json> install_update_job(std::function<bool()> cancelled);

// The program to start again: the freshly installed one after an install,
// else this one.
std::string program_to_restart();

}  // namespace tl::app
