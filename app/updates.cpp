#include "app/updates.h"

#include <mutex>

#include "update/updater.h"

namespace tl::app {
namespace {

std::mutex g_mutex;
std::string g_installed;  // the new program, once an install has succeeded

}  // namespace

Result<Json> check_update_job(std::function<bool()> cancelled) {
  auto settings = update::settings_for_this_program();
  settings.cancelled = std::move(cancelled);
  auto offer = update::check_for_update(settings);
  if (!offer) return fail(offer.error());
  if (!*offer) return Json(nullptr);
  return Json{{"version", (*offer)->version}, {"notes", (*offer)->notes}, {"installable", (*offer)->installable}};
}

Result<Json> install_update_job(std::function<bool()> cancelled) {
  auto settings = update::settings_for_this_program();
  settings.cancelled = std::move(cancelled);
  auto program = update::install_update(settings);
  if (!program) return fail(program.error());
  std::lock_guard lock(g_mutex);
  g_installed = program->string();
  return Json(nullptr);
}

std::string program_to_restart() {
  std::lock_guard lock(g_mutex);
  // The running file may be gone (replaced): start the installed one by name.
  return g_installed.empty() ? std::string("/proc/self/exe") : g_installed;
}

}  // namespace tl::app
