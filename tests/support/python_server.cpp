/*
 * Runs a Python script as a child process and takes its first output line as its address. The
 * constructor blocks until that line arrives, and the destructor stops the child. A failed start
 * kills and reaps the child before throwing, because no destructor runs for an object whose
 * constructor threw.
 */
#include "tests/support/python_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace tl::testing {

PythonServer::PythonServer(const std::string& script, const std::vector<std::string>& args,
                           const std::string& prefix, const std::string& what) {
  int out[2];
  // Both pipe ends close in the child at exec; the copy made on descriptor 1 does not inherit that
  // flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  // The system's interpreter when there is one: version-manager shims in
  // PATH can add seconds to every start.
  std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
  std::vector<std::string> words{python, script};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  int rc = posix_spawnp(&pid_, python.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  // While the parent held this end, a child that died early would never show up as end of file
  // below.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start python3 " + script);
  }
  // A loaded machine may take a while.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string line;
  while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd pfd{out[0], POLLIN, 0};
    // Waking every 200 ms lets the loop check the deadline again while the child is silent.
    if (poll(&pfd, 1, 200) <= 0) continue;
    char buf[256];
    ssize_t n = read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, std::size_t(n));
  }
  close(out[0]);
  auto nl = line.find('\n');
  if (nl == std::string::npos || !line.starts_with(prefix)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    throw std::runtime_error(what + " did not start");
  }
  address_ = line.substr(0, nl);
}

PythonServer::~PythonServer() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status;
  // 100 tries 20 ms apart give the child about two seconds to end before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    usleep(20000);
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, &status, 0);
}

}  // namespace tl::testing
