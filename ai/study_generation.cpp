#include "ai/study_generation.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/child_signals.h"
#include "base/no_sigpipe.h"
#include "base/os_error.h"
#include "base/text.h"
#include "base/write_some.h"
#include "core/unique_fd.h"
#include "core/workspace.h"
#include "terminal/child_environment.h"
#include "terminal/login_shell.h"

namespace tl {
namespace study {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// How often a waiting generation looks whether it has been stopped.
constexpr int kTickMs = 250;
// How long a stopped child has between SIGTERM and SIGKILL.
constexpr auto kKillGrace = 1s;
constexpr std::size_t kReadChunk = 64 * 1024;

// One running child, known to stop_all_generations while its process group
// may still be signalled. Guarded by g_mutex.
struct Running {
  pid_t pgid = -1;
  bool stop = false;
};

std::mutex g_mutex;
std::set<Running*> g_running;

class Registration {
 public:
  Registration() {
    std::lock_guard lock(g_mutex);
    g_running.insert(&run_);
  }
  ~Registration() {
    std::lock_guard lock(g_mutex);
    g_running.erase(&run_);
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Returns false when a stop came before the child existed: it is then
  // signalled at once by the caller.
  bool started(pid_t pid) {
    std::lock_guard lock(g_mutex);
    run_.pgid = pid;
    return !run_.stop;
  }
  bool stop_requested() {
    std::lock_guard lock(g_mutex);
    return run_.stop;
  }
  void signal(int sig) {
    std::lock_guard lock(g_mutex);
    if (run_.pgid > 0) ::kill(-run_.pgid, sig);
  }
  // Before the child is reaped: its id may then be handed out again.
  void forget_group() {
    std::lock_guard lock(g_mutex);
    run_.pgid = -1;
  }

 private:
  Running run_;
};

struct Pipe {
  UniqueFd read, write;
};

Result<void> make_pipe(Pipe& p) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return fail(last_os_error());
  p.read.reset(fds[0]);
  p.write.reset(fds[1]);
  return {};
}

void set_nonblocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

struct Spawned {
  pid_t pid = -1;
  UniqueFd in, out, err;
};

Result<Spawned> spawn_claude(const std::filesystem::path& cwd, const std::filesystem::path& workspace) {
  Pipe in, out, err;
  if (auto r = make_pipe(in); !r) return fail(r.error());
  if (auto r = make_pipe(out); !r) return fail(r.error());
  if (auto r = make_pipe(err); !r) return fail(r.error());

  std::string shell = login_shell();
  std::vector<std::string> strings = {shell, "-lc", kClaudeCommand};
  std::vector<char*> argv;
  for (auto& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = child_environment();
  std::erase_if(env, [](const std::string& e) { return e.starts_with(std::string(kFolderVariable) + "="); });
  env.push_back(std::string(kFolderVariable) + "=" + workspace.string());
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_adddup2(&actions, in.read.get(), 0);
  posix_spawn_file_actions_adddup2(&actions, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions, err.write.get(), 2);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  // A group of its own, so that ending it reaches everything Claude Code
  // starts, and a terminal's Ctrl-C never does.
  posix_spawnattr_setpgroup(&attr, 0);
  reset_child_signals(attr, POSIX_SPAWN_SETPGROUP);
  Spawned s;
  int rc = posix_spawnp(&s.pid, shell.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return fail(os_error(rc));
  // The child's ends close with `in`, `out` and `err` here.
  s.in.reset(in.write.release());
  s.out.reset(out.read.release());
  s.err.reset(err.read.release());
  return s;
}

int open_pidfd(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Has the child ended? Leaves it unreaped, so its group id stays its own.
bool has_exited(pid_t pid) {
  siginfo_t info{};
  if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// One stream of the child, kept up to the limit and read to its end.
struct Collected {
  UniqueFd fd;
  std::string text;
  bool over = false;

  // False on a read error (its description in `error`).
  bool drain(std::size_t limit, std::string& error) {
    char buf[kReadChunk];
    for (;;) {
      ssize_t n = ::read(fd.get(), buf, sizeof buf);
      if (n > 0) {
        std::size_t room = limit - std::min(limit, text.size());
        std::size_t keep = std::min(room, static_cast<std::size_t>(n));
        text.append(buf, keep);
        if (keep < static_cast<std::size_t>(n)) over = true;
        continue;
      }
      if (n == 0) {
        fd.reset();
        return true;
      }
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return true;
      error = last_os_error();
      fd.reset();
      return false;
    }
  }
};

std::string size_text(std::size_t bytes) {
  if (bytes % (1 << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % (1 << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

// The three members of Claude Code's answer that matter, read without
// building the whole value: an answer may be large and deeply nested. The
// last occurrence of a member wins, as in a parsed object.
class AnswerReader : public nlohmann::json_sax<Json> {
 public:
  std::optional<std::string> result, subtype;
  bool is_error = false;

  bool null() override { return scalar(Json()); }
  bool boolean(bool v) override { return scalar(Json(v)); }
  bool number_integer(number_integer_t v) override { return scalar(Json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return scalar(Json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return scalar(Json(v)); }
  bool string(string_t& v) override { return scalar(Json(std::move(v))); }
  bool binary(binary_t&) override { return scalar(Json()); }
  bool start_object(std::size_t) override { return open(true); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (depth_ == 1) key_ = k;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool top_member() const { return depth_ == 1 && top_is_object_; }
  void assign(const Json& v) {
    if (key_ == "result") result = v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
    else if (key_ == "subtype") subtype = v.is_string() ? std::optional(v.get<std::string>()) : std::nullopt;
    else if (key_ == "is_error") is_error = v.is_boolean() && v.get<bool>();
  }
  bool scalar(const Json& v) {
    if (top_member()) assign(v);
    return true;
  }
  bool open(bool object) {
    if (top_member()) assign(Json());  // an object or array: not text, not true
    if (depth_ == 0) top_is_object_ = object;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  std::string key_;
};

// Steps 6 to 11: from the child's exit and output to the answer.
Result<std::string> read_answer(int status, const std::string& out, const std::string& err) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string message(trim_unicode_space(lossy_utf8(err)));
    return fail(message.empty() ? "Claude Code exited with an error" : message);
  }
  std::string text(trim_unicode_space(lossy_utf8(out)));
  if (text.empty()) return fail("Claude Code returned nothing");
  AnswerReader answer;
  if (!Json::sax_parse(text, &answer)) return text;
  if (answer.result) return *answer.result;
  if (answer.subtype) {
    if (answer.is_error) return fail("Claude Code stopped early (" + *answer.subtype + ")");
    return fail("Claude Code didn't return a result (subtype: " + *answer.subtype + ")");
  }
  return fail("Claude Code didn't return a result");
}

// A folder of its own for one run, removed with whatever was left in it.
class ScratchFolder {
 public:
  Result<void> create() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/tallyleaf-study-XXXXXX";
    if (!::mkdtemp(pattern.data())) return fail(last_os_error());
    path_ = pattern;
    return {};
  }
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string one_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7f) continue;
    // C1 controls (U+0080..U+009F) and the Unicode line and paragraph
    // separators (U+2028, U+2029).
    if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      ++i;
      continue;
    }
    if (c == 0xe2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[i + 2]) == 0xa8 || static_cast<unsigned char>(text[i + 2]) == 0xa9)) {
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
  return out;
}

Result<std::string> generate(const ConfigState& config, std::string_view prompt, const GenerateOptions& options) {
  if (!config.get().terminalEnabled) return fail("the terminal is disabled in settings");
  auto root = workspace_root(config);
  if (!root) return fail(root.error());

  // The files' paths in the prompt are relative to the workspace, which the
  // run sees only as a folder added for reading.
  const std::string full_prompt = "The student's workspace folder is \"" + one_line(root->string()) +
                                  "\"; the file paths below are relative to it.\n\n" + std::string(prompt);
  prompt = full_prompt;
  ScratchFolder scratch;
  if (auto made = scratch.create(); !made) return fail("couldn't make a folder for Claude Code: " + made.error());

  Registration reg;
  auto spawned = spawn_claude(scratch.path(), *root);
  if (!spawned) return fail("couldn't start Claude Code: " + spawned.error());
  const pid_t pid = spawned->pid;
  if (!reg.started(pid)) reg.signal(SIGTERM);

  NoSigpipe no_sigpipe;
  UniqueFd in = std::move(spawned->in);
  Collected out, err;
  out.fd = std::move(spawned->out);
  err.fd = std::move(spawned->err);
  set_nonblocking(in.get());
  set_nonblocking(out.fd.get());
  set_nonblocking(err.fd.get());
  UniqueFd pidfd(open_pidfd(pid));

  std::size_t sent = 0;
  if (prompt.empty()) in.reset();
  std::optional<std::string> write_error, wait_error;
  bool exited = false;
  bool stopped = false;
  std::optional<Clock::time_point> kill_at;

  // Feeding the prompt and reading both streams in one loop: a child that
  // answers before it has read everything, or fills both pipes, never stalls.
  while (out.fd || err.fd || !exited) {
    // A stopped child's output no longer matters, even if something outside
    // its group still holds the pipes.
    if (stopped && exited) break;
    if (!stopped && reg.stop_requested()) {
      stopped = true;
      reg.signal(SIGTERM);
      kill_at = Clock::now() + kKillGrace;
      in.reset();
    }
    if (kill_at && Clock::now() >= *kill_at) {
      reg.signal(SIGKILL);
      kill_at.reset();
    }
    pollfd fds[4];
    nfds_t n = 0;
    int in_i = -1, out_i = -1, err_i = -1, pid_i = -1;
    if (in) fds[in_i = n++] = {in.get(), POLLOUT, 0};
    if (out.fd) fds[out_i = n++] = {out.fd.get(), POLLIN, 0};
    if (err.fd) fds[err_i = n++] = {err.fd.get(), POLLIN, 0};
    if (!exited && pidfd) fds[pid_i = n++] = {pidfd.get(), POLLIN, 0};
    // Without a process descriptor the end of the child is looked for often.
    int timeout = (!exited && !pidfd) ? 20 : kTickMs;
    if (kill_at) timeout = std::min(timeout, 50);
    int ready = ::poll(fds, n, timeout);
    if (ready < 0) {
      if (errno == EINTR) continue;
      wait_error = last_os_error();
      break;
    }
    if (in_i >= 0 && fds[in_i].revents) {
      if (auto w = write_some(in.get(), std::string_view(prompt).substr(sent))) sent += *w;
      else write_error = w.error();
      if (write_error || sent == prompt.size()) in.reset();
    }
    std::string read_error;
    if (out_i >= 0 && fds[out_i].revents && !out.drain(options.max_output, read_error)) {
      wait_error = read_error;
      break;
    }
    if (err_i >= 0 && fds[err_i].revents && !err.drain(options.max_output, read_error)) {
      wait_error = read_error;
      break;
    }
    if (!exited) exited = pid_i >= 0 ? fds[pid_i].revents != 0 && has_exited(pid) : has_exited(pid);
  }

  // The signal may have ended the child before the loop looked at the flag.
  if (reg.stop_requested()) stopped = true;

  // A child that ended before taking its whole prompt: the rest cannot be
  // sent, however the last poll happened to order the events.
  if (!stopped && !wait_error && !write_error && in && sent < prompt.size()) {
    ssize_t w;
    while ((w = ::write(in.get(), prompt.data() + sent, prompt.size() - sent)) < 0 && errno == EINTR) {
    }
    if (w < 0 && errno != EAGAIN) write_error = last_os_error();
  }
  in.reset();

  if (wait_error) {
    // The streams can no longer be followed; the child is ended rather than
    // left behind unreaped.
    reg.signal(SIGKILL);
  }
  reg.forget_group();
  int status = 0;
  pid_t waited;
  while ((waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (waited < 0 && !wait_error) wait_error = last_os_error();

  if (stopped) return fail(kStopped);
  if (write_error) return fail("couldn't send the prompt to Claude Code: " + *write_error);
  if (wait_error) return fail("Claude Code didn't finish: " + *wait_error);
  if (out.over || err.over)
    return fail("Claude Code wrote more than " + size_text(options.max_output) + " to its " +
                (out.over ? "standard output" : "standard error"));
  return read_answer(status, out.text, err.text);
}

void stop_all_generations() {
  std::lock_guard lock(g_mutex);
  for (Running* r : g_running) {
    r->stop = true;
    if (r->pgid > 0) ::kill(-r->pgid, SIGTERM);
  }
}

}  // namespace study

void register_study_commands(CommandRegistry& registry, const ConfigState& config) {
  registry.add("study_generate", RunsOn::Worker, [&config](const Args& args) -> Result<Json> {
    TL_ARG(prompt, args.string("prompt"));
    TL_ARG(answer, study::generate(config, *prompt));
    return Json(std::move(*answer));
  });
}

}  // namespace tl
