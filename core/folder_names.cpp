/*
 * Lists a folder through a second handle of its own.
 */
#include "core/folder_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "base/os_error.h"

namespace tl {

Result<std::vector<std::string>> folder_names(int dir_fd) {
  // Opening "." gives a separate read position, so dir_fd stays unmoved; closedir closes this
  // handle.
  int fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return fail(last_os_error());
  DIR* d = ::fdopendir(fd);
  if (!d) {
    // close may change errno.
    int err = errno;
    ::close(fd);
    return fail(os_error(err));
  }
  std::vector<std::string> names;
  while (dirent* e = ::readdir(d)) {
    std::string_view n = e->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(d);
  return names;
}

}  // namespace tl
