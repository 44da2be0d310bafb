#include "base/os_error.h"

#include <cerrno>
#include <cstring>

namespace tl {

std::string os_error(int errnum) {
  char buf[256];
  // GNU strerror_r may return a static string instead of filling buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

std::string last_os_error() { return os_error(errno); }

std::string os_error(const std::error_code& ec) {
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return os_error(ec.value());
  return ec.message();
}

}  // namespace tl
