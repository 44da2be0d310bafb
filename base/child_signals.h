#pragma once
// A child starts with every signal at its default and none blocked, whatever
// this program set for its own threads; `flags` adds the rest of the start
// (its own process group or session).
#include <signal.h>
#include <spawn.h>

namespace tl {

inline void reset_child_signals(posix_spawnattr_t& attr, short flags) {
  sigset_t all, none;
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, static_cast<short>(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
}

}  // namespace tl
