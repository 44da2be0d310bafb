/*
 * Opens a pseudo-terminal, starts a program on its terminal side, and resizes or queries the
 * terminal through the controlling descriptor. A failed step returns early and UniqueFd closes
 * what was opened. Only a successful spawn hands over the controlling descriptor, which the caller
 * must then close, along with a pid it must reap.
 */
#include "terminal/pty_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/child_signals.h"
#include "base/os_error.h"
#include "core/unique_fd.h"

namespace tl {
namespace {

struct SpawnAttr {
  posix_spawnattr_t attr;
  posix_spawn_file_actions_t actions;
  SpawnAttr() {
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
  }
  ~SpawnAttr() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

Result<PtyChild> spawn_on_pty(const PtyCommand& command, PtySize size) {
  UniqueFd master(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (master.get() < 0) return fail(last_os_error());
  if (grantpt(master.get()) != 0 || unlockpt(master.get()) != 0) return fail(last_os_error());
  char name[128];
  if (int err = ptsname_r(master.get(), name, sizeof name); err != 0) return fail(os_error(err));
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  // Set before the program starts, so the first size it reads is already the requested one.
  if (ioctl(master.get(), TIOCSWINSZ, &ws) != 0) return fail(last_os_error());
  // Held open until the child has its own: with no terminal side open at all
  // the controlling side reads as hung up.
  UniqueFd slave(::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (slave.get() < 0) return fail(last_os_error());

  std::vector<std::string> strings;
  std::vector<char*> argv, envp;
  strings.reserve(1 + command.args.size());
  strings.push_back(command.program);
  for (const auto& a : command.args) strings.push_back(a);
  // Pointers are taken only once the vector is full: growing it would move the strings, and a
  // short string may keep its characters inside the object.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = command.env;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  SpawnAttr spawn;
  // Signals this process ignores or blocks (SIGPIPE, say) must not be
  // ignored by the shell and everything it runs.
  reset_child_signals(spawn.attr, POSIX_SPAWN_SETSID);
  // Opening the terminal as the leader of the new session makes it the
  // controlling terminal.
  posix_spawn_file_actions_addopen(&spawn.actions, 0, name, O_RDWR, 0);
  // File actions run in the order added, so descriptor 0 must already be the terminal when it is
  // copied to 1 and 2.
  posix_spawn_file_actions_adddup2(&spawn.actions, 0, 1);
  posix_spawn_file_actions_adddup2(&spawn.actions, 0, 2);
  posix_spawn_file_actions_addclosefrom_np(&spawn.actions, 3);
  if (!command.cwd.empty()) posix_spawn_file_actions_addchdir_np(&spawn.actions, command.cwd.c_str());

  pid_t pid = -1;
  if (int err = posix_spawnp(&pid, command.program.c_str(), &spawn.actions, &spawn.attr, argv.data(), envp.data());
      err != 0)
    return fail(os_error(err));
  return PtyChild{master.release(), pid};
}

Result<void> resize_pty(int master, PtySize size) {
  winsize ws{};
  ws.ws_row = size.rows;
  ws.ws_col = size.cols;
  if (ioctl(master, TIOCSWINSZ, &ws) != 0) return fail(last_os_error());
  return {};
}

bool restore_pty_size(int master, PtySize size) {
  winsize ws{};
  if (ioctl(master, TIOCGWINSZ, &ws) != 0) return false;
  // False also covers a failed read or set, so it does not prove the sizes match. With 40x120
  // wanted and 24x80 reported, the size is set and the result is true.
  if (ws.ws_row == size.rows && ws.ws_col == size.cols) return false;
  return resize_pty(master, size).has_value();
}

std::optional<char> pty_eof_char(int master) {
  termios t{};
  if (tcgetattr(master, &t) != 0) return std::nullopt;
  cc_t c = t.c_cc[VEOF];
  // This value marks the slot as switched off; sent as input it would not end anything.
  if (c == _POSIX_VDISABLE) return std::nullopt;
  return static_cast<char>(c);
}

}  // namespace tl
