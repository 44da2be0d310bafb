#pragma once
// The pseudo-terminal facility: a program started on the terminal side of a
// fresh pseudo-terminal, and the operations on its controlling side.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tl {

struct PtySize {
  std::uint16_t rows = 24;
  std::uint16_t cols = 80;
};

struct PtyCommand {
  std::string program;  // looked up on PATH when it has no slash
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::vector<std::string> env;  // "NAME=value"
};

struct PtyChild {
  int master = -1;  // controlling side, close-on-exec
  pid_t pid = -1;
};

// Opens a pseudo-terminal of the given size and starts the command on it as
// the leader of a new session with the terminal as its controlling terminal,
// default signal handling and no other inherited descriptors. The terminal
// side is closed in this process before returning.
Result<PtyChild> spawn_on_pty(const PtyCommand& command, PtySize size);

Result<void> resize_pty(int master, PtySize size);

// Sets the terminal's size again when it differs from `size`; true when it
// had to.
bool restore_pty_size(int master, PtySize size);

// The terminal's end-of-file character, unless the terminal disables it.
std::optional<char> pty_eof_char(int master);

}  // namespace tl
