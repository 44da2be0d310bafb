/*
 * Starts the login shell with a lookup command and turns its exit status into true or false. The
 * child gets silent standard streams and a process group of its own, then is polled until it exits
 * or the limit passes. A failed start, an error while waiting and a timeout all count as not
 * found.
 */
#include "ai/claude_probe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "base/child_signals.h"
#include "terminal/child_environment.h"
#include "terminal/login_shell.h"

namespace tl {
namespace study {

using Clock = std::chrono::steady_clock;

bool claude_found(std::chrono::milliseconds limit) {
  std::string shell = login_shell();
  std::vector<std::string> strings = {shell, "-lc", "command -v claude"};
  std::vector<char*> argv;
  // The pointers lead into `strings`, which must not change or go away before the spawn; the same
  // holds for `env`.
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment();
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  // Nothing to read, and what a profile prints goes nowhere.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  // A group of its own, so a shell that hangs is ended with what it started.
  posix_spawnattr_setpgroup(&attr, 0);
  // The group set above takes effect only with this flag.
  reset_child_signals(attr, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, shell.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;

  const auto deadline = Clock::now() + limit;
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) return false;
    // The group's id equals the child's pid, so the negative pid reaches the whole group.
    if (Clock::now() >= deadline) {
      ::kill(-pid, SIGKILL);
      // Collects the killed shell so that no zombie remains, retrying when a signal interrupts the
      // wait.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A shell ended by a signal has no exit code and counts as not found.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace study

void register_claude_probe(CommandRegistry& registry) {
  registry.add("study_claude_found", RunsOn::Worker, [](const Args&) -> Result<Json> {
    return Json(study::claude_found());
  });
}

}  // namespace tl
