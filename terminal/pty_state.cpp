#include "terminal/pty_state.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <optional>
#include <thread>

#include "base/no_sigpipe.h"
#include "base/os_error.h"
#include "base/write_some.h"
#include "core/workspace.h"
#include "terminal/child_environment.h"
#include "terminal/login_shell.h"
#include "terminal/pty_process.h"
#include "terminal/utf8_stream.h"

namespace tl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadBuffer = 4096;
// What the terminal already holds is read on into one event up to this size:
// a terminal hands out at most 4 KiB a read, and every event costs its
// passage to the page and a separate write into the widget.
constexpr std::size_t kMaxEventBytes = 64 * 1024;
// A shell that has exited may leave a background job holding its terminal;
// the session ends once output stops for this long (or this long at most).
constexpr auto kAfterExitIdle = std::chrono::milliseconds(200);
constexpr auto kAfterExitMax = std::chrono::milliseconds(2000);
// How long the owner's destructor waits for hung-up shells before killing them.
// Readline reads the terminal's size and writes it back each time it starts
// reading a line; a resize that lands between the two is undone. The size
// the window asked for is held this long after a resize: the shell writes
// its prompt right after, and the output it reads puts the size back.
constexpr auto kHoldSize = std::chrono::milliseconds(2000);
constexpr auto kShutdownWait = std::chrono::milliseconds(2000);
// A streamed session's pipe holds a whole window of unacknowledged output
// and one more read, so the I/O thread never waits on it in practice.
constexpr int kStreamPipeSize = 1 << 20;

int ms_until(Clock::time_point t, Clock::time_point now) {
  if (t <= now) return 0;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(t - now).count();
  return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

// Output on its way into a streamed session's pipe. What the pipe cannot
// take yet waits here, and the terminal is not read again until it has gone.
class StreamOut {
 public:
  explicit StreamOut(UniqueFd fd) : fd_(std::move(fd)) {}
  bool open() const { return static_cast<bool>(fd_); }
  bool blocked() const { return off_ < backlog_.size(); }
  int fd() const { return fd_.get(); }

  void send(std::string_view text) {
    if (!open()) return;
    if (blocked()) {
      backlog_.append(text);
      return flush();
    }
    std::size_t done = take(text);
    if (done < text.size() && open()) {
      backlog_.assign(text.substr(done));
      off_ = 0;
    }
  }
  void flush() {
    if (!blocked()) return;
    off_ += take(std::string_view(backlog_).substr(off_));
    if (!blocked() || !open()) {
      backlog_.clear();
      off_ = 0;
    }
  }
  void close() { fd_.reset(); }

 private:
  // How much the pipe took. A reader that has gone closes the stream: the
  // page that opened it is gone, and nobody else may see the output.
  std::size_t take(std::string_view text) {
    auto done = write_some(fd_.get(), text);
    if (!done) fd_.reset();
    return done.value_or(0);
  }

  UniqueFd fd_;
  std::string backlog_;
  std::size_t off_ = 0;
};

}  // namespace

// What the I/O thread, the waiter thread and the commands share for one
// session. Everything below `m` is guarded by it.
struct PtyState::Runtime {
  std::uint32_t id = 0;
  pid_t pid = -1;
  int wake = -1;  // eventfd: input queued, acknowledgement, release, exit, stop
  PtyOptions options;
  UniqueFd stream;  // a streamed session's pipe, taken over by the I/O thread
  std::optional<char> eof;

  std::mutex m;
  int fd = -1;  // the I/O thread's descriptor of the controlling side; non-blocking
  std::string pending;  // input the terminal has not taken yet
  std::size_t pending_off = 0;
  std::uint64_t unacked = 0;
  std::uint64_t sent = 0;  // every byte of output sent so far
  bool paused = false;
  bool released = false;
  Clock::time_point hangup_at;
  bool child_exited = false;
  Clock::time_point exited_at;
  bool stopping = false;
  bool io_done = false;
  bool wait_done = false;
  std::optional<PtySize> held_size;
  Clock::time_point hold_until;
  std::condition_variable done;

  std::thread io;
  std::thread waiter;

  ~Runtime() {
    if (wake >= 0) ::close(wake);
  }

  void wake_up() const {
    std::uint64_t one = 1;
    while (::write(wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
  }

  bool has_pending() const { return pending_off < pending.size(); }

  // Under `m`, so a check of the I/O thread can never write back the size a
  // resize has just replaced.
  Result<void> resize(int master, PtySize size) {
    std::lock_guard lock(m);
    auto r = resize_pty(master, size);
    if (r) held_size = size, hold_until = Clock::now() + kHoldSize;
    return r;
  }
  void hold_size() {
    std::lock_guard lock(m);
    if (!held_size || fd < 0) return;
    if (Clock::now() >= hold_until) {
      held_size.reset();
      return;
    }
    restore_pty_size(fd, *held_size);
  }

  // Writes queued input while the terminal takes it. With `m` held.
  void flush_pending() {
    if (has_pending() && fd >= 0) {
      auto n = write_some(fd, std::string_view(pending).substr(pending_off));
      // An error: the terminal is gone, and nobody will read the rest.
      pending_off = n ? pending_off + *n : pending.size();
      if (has_pending()) return;
    }
    pending.clear();
    pending_off = 0;
  }

  Result<void> write(std::string_view data) {
    {
      std::lock_guard lock(m);
      if (fd < 0 || released) return {};
      if (has_pending()) {
        pending.append(data);
      } else {
        // Keystrokes go straight in; only what the terminal cannot take now
        // (a program not reading its input) is queued for the I/O thread,
        // so a large paste never blocks the caller.
        auto off = write_some(fd, data);
        if (!off) return fail(off.error());
        if (*off == data.size()) return {};
        pending.assign(data.substr(*off));
        pending_off = 0;
      }
    }
    wake_up();
    return {};
  }

  // The session left the table: end the shell's input the way a user would,
  // a line feed and the end-of-file character, and stop showing its output.
  void release() {
    {
      std::lock_guard lock(m);
      if (released) return;
      released = true;
      hangup_at = Clock::now() + options.hangup_grace;
      pending.push_back('\n');
      if (eof) pending.push_back(*eof);
    }
    wake_up();
  }

  void ack(std::uint64_t bytes) {
    bool resume;
    {
      std::lock_guard lock(m);
      unacked -= std::min(unacked, bytes);
      resume = paused && unacked <= options.low_watermark;
    }
    if (resume) wake_up();
  }
};

// One entry of the session table: the controlling side for resizing, and the
// writer (the runtime's input queue).
struct PtyState::Session {
  int master = -1;
  std::shared_ptr<Runtime> runtime;

  Session(int master_fd, std::shared_ptr<Runtime> rt) : master(master_fd), runtime(std::move(rt)) {}
  ~Session() {
    runtime->release();
    ::close(master);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
};

namespace {

void wait_for_child(const std::shared_ptr<PtyState::Runtime>& rt) {
  // Wait without reaping first, so the pid stays ours until child_exited is
  // set and the destructor can never signal a recycled pid.
  siginfo_t info{};
  while (waitid(P_PID, static_cast<id_t>(rt->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  {
    std::lock_guard lock(rt->m);
    rt->child_exited = true;
    rt->exited_at = Clock::now();
  }
  int status;
  while (waitpid(rt->pid, &status, 0) < 0 && errno == EINTR) {
  }
  rt->wake_up();
  {
    std::lock_guard lock(rt->m);
    rt->wait_done = true;
  }
  rt->done.notify_all();
}

}  // namespace

PtyState::PtyState(ConfigState& config, EventSink& events, PtyOptions options)
    : config_(config), events_(events), options_(options) {}

PtyState::~PtyState() { end_all(kShutdownWait); }

void PtyState::end_all(std::chrono::milliseconds wait) {
  std::map<std::uint32_t, std::shared_ptr<Session>> sessions;
  {
    std::lock_guard lock(sessions_mutex_);
    ended_ = true;
    sessions.swap(sessions_);
  }
  std::vector<std::shared_ptr<Runtime>> runtimes;
  {
    std::lock_guard lock(runtimes_mutex_);
    runtimes.swap(runtimes_);
  }
  for (auto& rt : runtimes) {
    {
      std::lock_guard lock(rt->m);
      rt->stopping = true;
    }
    rt->wake_up();
  }
  sessions.clear();
  // Each I/O thread closes its descriptor of the controlling side; with the
  // last one closed the terminal hangs up and its shell gets SIGHUP.
  for (auto& rt : runtimes)
    if (rt->io.joinable()) rt->io.join();
  auto deadline = Clock::now() + wait;
  for (auto& rt : runtimes) {
    std::unique_lock lock(rt->m);
    // Still unreaped while child_exited is false, so the group id cannot
    // have been handed to another process. The shell leads its own session
    // and group.
    if (!rt->done.wait_until(lock, deadline, [&] { return rt->wait_done; }) && !rt->child_exited)
      ::kill(-rt->pid, SIGKILL);
    lock.unlock();
    if (rt->waiter.joinable()) rt->waiter.join();
  }
}

void PtyState::join_finished() {
  std::vector<std::shared_ptr<Runtime>> finished;
  {
    std::lock_guard lock(runtimes_mutex_);
    auto keep = std::partition(runtimes_.begin(), runtimes_.end(), [](const std::shared_ptr<Runtime>& rt) {
      std::lock_guard l(rt->m);
      return !(rt->io_done && rt->wait_done);
    });
    finished.assign(std::make_move_iterator(keep), std::make_move_iterator(runtimes_.end()));
    runtimes_.erase(keep, runtimes_.end());
  }
  for (auto& rt : finished) {
    rt->io.join();
    rt->waiter.join();
  }
}

Result<std::uint32_t> PtyState::spawn() {
  if (!stream_sink_) return start(UniqueFd());
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return fail(last_os_error());
  UniqueFd reader(ends[0]), writer(ends[1]);
  // Best effort: a smaller pipe only makes the I/O thread wait on it more.
  ::fcntl(writer.get(), F_SETPIPE_SZ, kStreamPipeSize);
  auto id = start(std::move(writer));
  if (!id) return fail(id.error());
  stream_sink_(*id, std::move(reader));
  return *id;
}

Result<std::uint32_t> PtyState::start(UniqueFd stream) {
  join_finished();
  {
    std::lock_guard lock(config_.mutex());
    if (!config_.locked().terminalEnabled) return fail(kTerminalDisabled);
  }
  auto root = workspace_root(config_);
  if (!root) return fail(root.error());

  std::shared_ptr<Runtime> rt;
  std::uint32_t id;
  {
    std::lock_guard lock(sessions_mutex_);
    if (ended_) return fail("Tallyleaf is closing");
    if (sessions_.size() >= kMaxSessions) return fail(kTerminalLimit);
    {
      std::lock_guard id_lock(next_id_mutex_);
      if (next_id_ == std::numeric_limits<std::uint32_t>::max()) return fail("no terminal session ids left");
      id = ++next_id_;
    }

    auto child = spawn_on_pty(PtyCommand{login_shell(), {"-l"}, *root, terminal_environment()}, PtySize{24, 80});
    if (!child) return fail(child.error());

    int io_fd = ::fcntl(child->master, F_DUPFD_CLOEXEC, 0);
    int wake = io_fd < 0 ? -1 : ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (io_fd < 0 || wake < 0 || ::fcntl(io_fd, F_SETFL, ::fcntl(io_fd, F_GETFL) | O_NONBLOCK) < 0) {
      std::string error = last_os_error();
      if (io_fd >= 0) ::close(io_fd);
      if (wake >= 0) ::close(wake);
      ::close(child->master);  // the shell is hung up; reap it when it goes
      std::thread([pid = child->pid] {
        int status;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      return fail(error);
    }

    rt = std::make_shared<Runtime>();
    rt->id = id;
    rt->pid = child->pid;
    rt->fd = io_fd;
    rt->wake = wake;
    rt->options = options_;
    if (stream) rt->options.low_watermark = std::min(options_.streamed_low_watermark, options_.high_watermark);
    rt->stream = std::move(stream);
    rt->eof = pty_eof_char(child->master);
    sessions_.emplace(id, std::make_shared<Session>(child->master, rt));

    rt->waiter = std::thread(wait_for_child, rt);
    rt->io = std::thread([this, rt] { run_io(rt); });
  }
  {
    std::lock_guard lock(runtimes_mutex_);
    runtimes_.push_back(rt);
  }
  return id;
}

// The session's I/O thread: forwards output read by read, feeds queued input,
// pauses while the page is behind, and ends the session when its terminal
// has no programs left (or was hung up).
void PtyState::run_io(const std::shared_ptr<Runtime>& rt) {
  NoSigpipe no_sigpipe;
  const bool streamed = static_cast<bool>(rt->stream);
  StreamOut out(std::move(rt->stream));
  // Output into the stream, or as an event. Once the stream's reader has
  // gone the output is dropped and not counted: nobody is there to pace it.
  auto forward = [&](std::string& text) {
    if (streamed && !out.open()) return;
    {
      std::lock_guard lock(rt->m);
      rt->unacked += text.size();
      rt->sent += text.size();
    }
    if (streamed) out.send(text);
    else events_.emit("pty-output", Json{{"id", rt->id}, {"chunk", std::move(text)}});
  };
  Utf8Stream utf8;
  std::string text;
  char buf[kReadBuffer];
  bool released = false;
  bool stopping = false;
  Clock::time_point last_output = Clock::now();
  bool try_read = false;  // output was flowing: read again before polling
  for (;;) {
    bool want_in, want_out, child_exited;
    Clock::time_point hangup_at, exited_at;
    {
      std::lock_guard lock(rt->m);
      stopping = rt->stopping;
      released = rt->released;
      // A closed session that floods waits for its hang-up like any other.
      if (!rt->paused && rt->unacked >= rt->options.high_watermark) rt->paused = true;
      else if (rt->paused && rt->unacked <= rt->options.low_watermark) rt->paused = false;
      want_in = !rt->paused && !out.blocked();
      want_out = rt->has_pending();
      child_exited = rt->child_exited;
      hangup_at = rt->hangup_at;
      exited_at = rt->exited_at;
    }
    if (stopping) break;

    auto now = Clock::now();
    int timeout = -1;
    if (released) {
      // Closed, but the program ignored the end of its input: hang up.
      if (now >= hangup_at) break;
      timeout = ms_until(hangup_at, now);
    }
    if (child_exited && want_in) {
      auto end_at = std::min(std::max(last_output, exited_at) + kAfterExitIdle, exited_at + kAfterExitMax);
      if (now >= end_at) break;
      int t = ms_until(end_at, now);
      timeout = timeout < 0 ? t : std::min(timeout, t);
    }

    short ev = POLLIN;
    if (!(try_read && want_in && !want_out)) {
      pollfd fds[3] = {{rt->fd, static_cast<short>((want_in ? POLLIN : 0) | (want_out ? POLLOUT : 0)), 0},
                       {rt->wake, POLLIN, 0},
                       {out.blocked() ? out.fd() : -1, POLLOUT, 0}};
      // While paused with nothing to write the terminal is not watched at
      // all, or a hang-up would wake the thread over and over.
      if (!want_in && !want_out) fds[0].fd = -1;
      int r = ::poll(fds, 3, timeout);
      if (r < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        while (::read(rt->wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
      }
      if (fds[2].revents) out.flush();
      ev = fds[0].revents;
      if (want_out && (ev & (POLLOUT | POLLHUP | POLLERR))) {
        std::lock_guard lock(rt->m);
        if (ev & POLLOUT) rt->flush_pending();
        else rt->pending.clear(), rt->pending_off = 0;
      }
      if (!want_in || !(ev & (POLLIN | POLLHUP | POLLERR))) continue;
    }

    ssize_t n = ::read(rt->fd, buf, sizeof buf);
    try_read = n > 0;
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) break;  // EIO: every program on the terminal side has gone
    last_output = Clock::now();
    rt->hold_size();
    // A closed session's last words (a shell's "logout", a program saying
    // goodbye) still reach the page, which shows them until pty-exit.
    text.clear();
    utf8.decode(std::string_view(buf, static_cast<std::size_t>(n)), text);
    {
      // Never past the high watermark by more than one read.
      std::size_t room;
      {
        std::lock_guard lock(rt->m);
        room = rt->unacked < rt->options.high_watermark ? rt->options.high_watermark - rt->unacked : 0;
      }
      std::size_t limit = std::min(kMaxEventBytes, room);
      while (text.size() < limit) {
        ssize_t more = ::read(rt->fd, buf, sizeof buf);
        if (more < 0 && errno == EINTR) continue;
        if (more <= 0) break;  // nothing more now, or the end: the next turn sees it
        utf8.decode(std::string_view(buf, static_cast<std::size_t>(more)), text);
      }
    }
    if (text.empty()) continue;
    forward(text);
  }

  if (!stopping) {
    text.clear();
    utf8.finish(text);
    if (!text.empty()) forward(text);
    // The page reads on until the end of the stream, then takes pty-exit.
    while (out.blocked()) {
      pollfd fds[2] = {{out.fd(), POLLOUT, 0}, {rt->wake, POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) break;
      if (fds[1].revents & POLLIN) {
        std::uint64_t count;
        while (::read(rt->wake, &count, sizeof count) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(rt->m);
        if (rt->stopping) break;
      }
      out.flush();
    }
  }
  out.close();
  {
    std::lock_guard lock(rt->m);
    ::close(rt->fd);
    rt->fd = -1;
  }
  if (!stopping) {
    end_session(rt->id, rt.get());
    events_.emit("pty-exit", Json(rt->id));
  }
  {
    std::lock_guard lock(rt->m);
    rt->io_done = true;
  }
  rt->done.notify_all();
}

void PtyState::end_session(std::uint32_t id, const Runtime* runtime) {
  std::shared_ptr<Session> gone;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end() || it->second->runtime.get() != runtime) return;
    gone = std::move(it->second);
    sessions_.erase(it);
  }
}

Result<void> PtyState::write(std::uint32_t id, std::string_view data) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return {};
    session = it->second;
  }
  return session->runtime->write(data);
}

Result<void> PtyState::resize(std::uint32_t id, std::uint16_t rows, std::uint16_t cols) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return {};
    session = it->second;
  }
  return session->runtime->resize(session->master, PtySize{rows, cols});
}

void PtyState::close(std::uint32_t id) {
  std::shared_ptr<Session> gone;
  std::lock_guard lock(sessions_mutex_);
  auto it = sessions_.find(id);
  if (it == sessions_.end()) return;
  gone = std::move(it->second);
  sessions_.erase(it);
}

void PtyState::close_all_sessions() {
  std::map<std::uint32_t, std::shared_ptr<Session>> gone;
  std::lock_guard lock(sessions_mutex_);
  gone.swap(sessions_);
}

std::optional<std::uint64_t> PtyState::interrupt_mark(std::uint32_t id) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    session = it->second;
  }
  // The controlling side reports the terminal's own settings.
  termios t{};
  if (::tcgetattr(session->master, &t) != 0) return std::nullopt;
  if (!(t.c_lflag & ISIG) || (t.c_lflag & NOFLSH) || t.c_cc[VINTR] != '\x03') return std::nullopt;
  Runtime& rt = *session->runtime;
  std::uint64_t sent;
  bool resume;
  {
    std::lock_guard lock(rt.m);
    sent = rt.sent;
    // The page skips what it holds of that output, so the terminal is read
    // again now: the interrupt's result must not wait for the page to catch
    // up. (Its later acknowledgements of those bytes find nothing to take.)
    rt.unacked = 0;
    resume = rt.paused;
  }
  if (resume) rt.wake_up();
  return sent;
}

void PtyState::ack(std::uint32_t id, std::uint64_t bytes) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard lock(sessions_mutex_);
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return;
    session = it->second;
  }
  session->runtime->ack(bytes);
}

std::size_t PtyState::session_count() const {
  std::lock_guard lock(sessions_mutex_);
  return sessions_.size();
}

}  // namespace tl
