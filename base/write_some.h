#pragma once
// One write to a non-blocking descriptor: as much as it takes now.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <string_view>

#include "base/os_error.h"
#include "base/result.h"

namespace tl {

// The bytes written before the descriptor would block, or the error that
// stopped it (EPIPE once a pipe's reader has gone; see NoSigpipe).
inline Result<std::size_t> write_some(int fd, std::string_view data) {
  std::size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) break;
    return fail(n < 0 ? last_os_error() : "nothing written");
  }
  return done;
}

}  // namespace tl
