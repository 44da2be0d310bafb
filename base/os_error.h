#pragma once
#include <string>
#include <system_error>

namespace tl {
// "No such file or directory (os error 2)": the system's text, then its number.
std::string os_error(int errnum);
// The same for the current errno.
std::string last_os_error();
std::string os_error(const std::error_code& ec);
}  // namespace tl
