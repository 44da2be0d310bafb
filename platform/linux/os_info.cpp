/*
 * Builds a JSON object from fixed platform names, the kernel's uname data and the locale variables
 * of the environment.
 */
#include "platform/os_info.h"

#include <sys/utsname.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace tl::platform {

Json os_info() {
  Json info = Json::object();
  info["platform"] = "linux";
  info["family"] = "unix";
  info["type"] = "Linux";
  utsname u{};
  // If uname fails, these three keys are missing from the object.
  if (uname(&u) == 0) {
    info["version"] = u.release;
    info["arch"] = u.machine;
    info["hostname"] = u.nodename;
  }
  std::string locale;
  // POSIX precedence; an empty variable counts as unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* v = std::getenv(var); v && *v) {
      locale = v;
      break;
    }
  }
  // "en_GB.UTF-8" -> "en-GB"
  if (auto dot = locale.find_first_of(".@"); dot != std::string::npos) locale.resize(dot);
  for (auto& c : locale)
    if (c == '_') c = '-';
  // "C.UTF-8" has been cut to "C" by now and gives null.
  info["locale"] = locale.empty() || locale == "C" || locale == "POSIX" ? Json(nullptr) : Json(locale);
  return info;
}

}  // namespace tl::platform
