/*
 * Runs the core program as a child process and exchanges lines of JSON with it over its standard
 * input and output. A request carries a fresh id; read_line() alone reads the pipe, and its
 * callers sort each line into events_ or answers_, so waiting for one thing does not lose another.
 * finish() closes the child's input and waits for its exit status, and the destructor kills a
 * child that is still running. Nothing is locked, so an object should be used from one thread at a
 * time.
 */
#include "tests/support/core_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace tl::testing {

// Benchmarks may time another build's host (before and after a change).
std::filesystem::path core_host_binary() {
  const char* other = std::getenv("TALLYLEAF_CORE_HOST");
  // A variable that is set but empty counts as not set.
  return other && *other ? other : TALLYLEAF_CORE_HOST_PATH;
}

CoreHost::CoreHost(const std::map<std::string, std::string>& env) {
  int in_pipe[2], out_pipe[2];
  // O_CLOEXEC keeps the child from inheriting the test's ends. If it held the write end of its own
  // input, closing in_fd_ would never give it an end of file. The copies made by dup2 do not carry
  // the flag and stay open.
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  // Applied last, so the caller's values win, and the map leaves each name in the list only once.
  for (const auto& [k, v] : env) merged[k] = v;
  std::vector<std::string> env_strings;
  for (const auto& [k, v] : merged) env_strings.push_back(k + "=" + v);
  // These pointers lead into env_strings, which must not grow or shrink until the spawn is done.
  // posix_spawn needs the null at the end.
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&fa, out_pipe[1], 1);
  std::string bin = core_host_binary().string();
  char* argv[] = {bin.data(), nullptr};
  if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0)
    throw std::runtime_error("cannot start " + bin);
  posix_spawn_file_actions_destroy(&fa);
  // The test has to give up the child's ends, or reading out_fd_ would not reach an end of file
  // when the child exits.
  close(in_pipe[0]);
  close(out_pipe[1]);
  in_fd_ = in_pipe[1];
  out_fd_ = out_pipe[0];
  // Writing to a child that has ended now returns an error, which send_line() throws, instead of
  // killing the test. It is set after the spawn because an ignored signal stays ignored in a
  // started program.
  signal(SIGPIPE, SIG_IGN);
}

CoreHost::~CoreHost() {
  if (in_fd_ >= 0) close(in_fd_);
  if (pid_ > 0) {
    int status;
    // A result of 0 means that the child is still running. It is killed and then waited for, so no
    // zombie is left.
    if (waitpid(pid_, &status, WNOHANG) == 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
  }
  if (out_fd_ >= 0) close(out_fd_);
}

void CoreHost::send_line(const std::string& line) {
  std::string data = line + "\n";
  const char* p = data.data();
  size_t left = data.size();
  // write() may accept only part of a long line, so the rest is sent in further rounds.
  while (left > 0) {
    ssize_t n = write(in_fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("write to tallyleaf-core failed");
    }
    p += n;
    left -= size_t(n);
  }
}

std::optional<Json> CoreHost::read_line(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    auto nl = buffer_.find('\n');
    // One read can bring several lines. Those already buffered are returned even after the
    // deadline, so pump() with a duration of 0 still sorts them.
    if (nl != std::string::npos) {
      std::string line = buffer_.substr(0, nl);
      buffer_.erase(0, nl + 1);
      return Json::parse(line);
    }
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return std::nullopt;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    pollfd pfd{out_fd_, POLLIN, 0};
    int r = poll(&pfd, 1, int(ms));
    // A timeout or an interrupted poll goes back to the deadline check above.
    if (r <= 0) continue;
    char buf[65536];
    ssize_t n = read(out_fd_, buf, sizeof buf);
    // The end of the output gives nullopt just as a timeout does, so callers cannot tell the two
    // apart.
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, size_t(n));
    transcript_.append(buf, size_t(n));
  }
}

void CoreHost::pump(std::chrono::milliseconds duration) {
  auto deadline = std::chrono::steady_clock::now() + duration;
  while (auto line = read_line(deadline)) {
    if (line->contains("event")) events_.push_back(*line);
    else answers_.push_back(*line);
  }
}

std::optional<Json> CoreHost::next_answer(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (!answers_.empty()) {
      Json a = answers_.front();
      answers_.erase(answers_.begin());
      return a;
    }
    auto line = read_line(deadline);
    if (!line) return std::nullopt;
    if (line->contains("event")) events_.push_back(*line);
    else answers_.push_back(*line);
  }
}

Json CoreHost::call(const std::string& cmd, const Json& args, std::chrono::milliseconds timeout) {
  int id = next_id_++;
  send_line(Json{{"id", id}, {"cmd", cmd}, {"args", args}}.dump());
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Answers are matched by id, so one left over from an earlier request stays queued for
    // next_answer().
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
      if ((*it)["id"] == id) {
        Json a = *it;
        answers_.erase(it);
        return a;
      }
    }
    auto line = read_line(deadline);
    if (!line) throw std::runtime_error("no answer to " + cmd);
    if (line->contains("event")) events_.push_back(*line);
    else answers_.push_back(*line);
  }
}

std::optional<Json> CoreHost::wait_event(const std::string& name, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Events that came in before this call count too; the oldest with the name is taken and the
    // others stay.
    for (auto it = events_.begin(); it != events_.end(); ++it) {
      if ((*it)["event"] == name) {
        Json payload = (*it)["payload"];
        events_.erase(it);
        return payload;
      }
    }
    auto line = read_line(deadline);
    if (!line) return std::nullopt;
    if (line->contains("event")) events_.push_back(*line);
    else answers_.push_back(*line);
  }
}

int CoreHost::finish(std::chrono::milliseconds timeout) {
  if (in_fd_ >= 0) {
    close(in_fd_);
    // Keeps a second finish() and the destructor from closing the same number again.
    in_fd_ = -1;
  }
  pump(std::chrono::milliseconds(0));
  auto deadline = std::chrono::steady_clock::now() + timeout;
  int status = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // Keep draining so the program never blocks on a full pipe.
    pump(std::chrono::milliseconds(20));
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      pump(std::chrono::milliseconds(0));
      // A child ended by a signal gives 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  // The child is still running and pid_ is still set, so the destructor will kill it.
  return -1;
}

}  // namespace tl::testing
