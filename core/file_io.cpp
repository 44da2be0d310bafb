/*
 * Reads whole files into memory: read_utf8_file checks what read_whole_file returns, which opens
 * the path and leaves the reading to read_all.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/os_error.h"
#include "base/text.h"

namespace tl {

Result<std::string> read_all(int fd) {
  std::string bytes;
  struct stat st{};
  // The size only spares regrowing; the loop reads until the end, so a file that grew or reports
  // size 0 is still read whole.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(last_os_error());
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

Result<std::string> read_whole_file(const std::filesystem::path& path) {
  // O_NONBLOCK: opening a pipe without a writer would otherwise wait forever.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return fail(last_os_error());
  // Without a writer, a pipe gives end of file at once and so reads as empty.
  auto bytes = read_all(fd);
  ::close(fd);
  return bytes;
}

Result<std::string> read_utf8_file(const std::filesystem::path& path) {
  auto bytes = read_whole_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

}  // namespace tl
