// Sessions on real pseudo-terminals running real login shells.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/config.h"
#include "terminal/login_shell.h"
#include "terminal/pty_state.h"
#include "tests/support/temp_dir.h"
#include "tests/terminal/pty_env.h"
#include "tests/terminal/recorder.h"

namespace tl::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::size_t open_fd_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// This process's children and their states ('Z' for a zombie).
std::vector<std::pair<pid_t, char>> children() {
  std::vector<std::pair<pid_t, char>> out;
  const pid_t self = getpid();
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    long ppid = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %ld", &state, &ppid) != 2) continue;
    if (ppid == self) out.emplace_back(std::stoi(name), state);
  }
  return out;
}

bool process_gone(pid_t pid, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

class PtySessions : public ::testing::Test {
 protected:
  void SetUp() override {
    Config c;
    c.workspaceDir = workspace.path().string();
    config.set(c);
    env.set("SHELL", "/bin/bash");
    // The shells must not depend on the profile of whoever runs the tests.
    env.set("HOME", home.path().string());
  }
  void TearDown() override { pty.reset(); }

  void start(PtyOptions options = {}) { pty = std::make_unique<PtyState>(config, events, options); }

  std::uint32_t spawn() {
    auto id = pty->spawn();
    EXPECT_TRUE(id) << id.error();
    return id.value_or(0);
  }
  void type(std::uint32_t id, const std::string& line) {
    auto r = pty->write(id, line + "\r");
    ASSERT_TRUE(r) << r.error();
  }
  // Runs a command and waits for it to finish. The marker is unique and
  // split with quotes, so neither the echo of the typed line nor an earlier
  // command's output can match it.
  void run(std::uint32_t id, const std::string& command) {
    const std::string n = std::to_string(++markers_);
    type(id, command + "; echo MARK\"\"" + n + "END");
    ASSERT_TRUE(events.wait_output(id, "MARK" + n + "END")) << events.output(id);
  }
  std::string file(const std::string& rel) { return read_file(workspace / rel); }
  // A flooding session, unacknowledged, stops reading: its output settles at
  // most `slack` past the high watermark instead of growing without bound.
  // It reads again once no more than `resume_at` is unacknowledged (the
  // first `acked` bytes seen were acknowledged before).
  void expect_paced(Recorder& seen, std::uint32_t id, const PtyOptions& options, std::uint64_t slack,
                    std::uint64_t resume_at, std::uint64_t acked = 0) {
    ASSERT_TRUE(seen.wait_bytes(id, acked + options.high_watermark));
    std::this_thread::sleep_for(500ms);
    auto settled = seen.bytes(id);
    EXPECT_LT(settled - acked, options.high_watermark + slack);
    pty->ack(id, settled - acked - resume_at - 1);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(seen.bytes(id), settled) << "read again above the level";
    pty->ack(id, 1);
    // Up to the high watermark again.
    ASSERT_TRUE(seen.wait_bytes(id, settled + options.high_watermark - resume_at));
  }

  ScopedEnv env;
  TempDir home;
  TempDir workspace;
  ConfigState config;
  Recorder events;
  std::unique_ptr<PtyState> pty;
  int markers_ = 0;
};

TEST_F(PtySessions, EachShellStartsAsLoginShellInTheWorkspaceAndExitEndsIt) {
  start();
  const std::string here = fs::canonical(workspace.path()).string();
  for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/sh"}) {
    if (!fs::exists(shell)) continue;
    SCOPED_TRACE(shell);
    env.set("SHELL", shell);
    auto id = spawn();
    run(id, "ps -o args= -p $$ > who.txt; pwd -P >> who.txt");
    EXPECT_EQ(file("who.txt"), std::string(shell) + " -l\n" + here + "\n");

    type(id, "exit");
    ASSERT_TRUE(events.wait_exit(id)) << events.output(id);
    EXPECT_EQ(pty->session_count(), 0u);
    // The payload is the bare id, once.
    EXPECT_EQ(events.exit_count(id), 1);
    EXPECT_TRUE(events.exits().back().is_number_unsigned());
    // An ended session's id is gone for good: writes do nothing.
    auto before = events.output(id);
    EXPECT_TRUE(pty->write(id, "echo again\r"));
    EXPECT_TRUE(pty->resize(id, 10, 10));
    EXPECT_EQ(events.output(id), before);
  }
}

TEST_F(PtySessions, EnvironmentIsSetUpForAColourTerminalWithoutClaudeVariables) {
  env.set("ANTHROPIC_API_KEY", "sk-secret");
  env.set("ANTHROPIC_BASE_URL", "http://127.0.0.1:1");
  env.set("CLAUDECODE", "1");
  env.set("CLAUDE_CODE_ENTRYPOINT", "cli");
  env.set("MY_CLAUDE", "stays");
  env.set("claude_lower", "stays");
  env.set("TERM", "dumb");
  env.set("COLORTERM", "no");
  env.unset("FORCE_COLOR");
  start();
  auto id = spawn();
  run(id, "env > env.txt");
  std::map<std::string, std::string> seen;
  std::istringstream lines(file("env.txt"));
  for (std::string line; std::getline(lines, line);)
    if (auto eq = line.find('='); eq != std::string::npos) seen[line.substr(0, eq)] = line.substr(eq + 1);

  for (const char* gone : {"ANTHROPIC_API_KEY", "ANTHROPIC_BASE_URL", "CLAUDECODE", "CLAUDE_CODE_ENTRYPOINT"})
    EXPECT_EQ(seen.count(gone), 0u) << gone;
  EXPECT_EQ(seen["MY_CLAUDE"], "stays");
  EXPECT_EQ(seen["claude_lower"], "stays");
  EXPECT_EQ(seen["TERM"], "xterm-256color");
  EXPECT_EQ(seen["COLORTERM"], "truecolor");
  EXPECT_EQ(seen["FORCE_COLOR"], "3");
  EXPECT_EQ(seen["HOME"], std::getenv("HOME"));
}

TEST_F(PtySessions, LoginShellFollowsShellThenTheAccount) {
  env.set("SHELL", "/usr/local/bin/fish");
  EXPECT_EQ(login_shell(), "/usr/local/bin/fish");
  env.set("SHELL", "");
  EXPECT_EQ(login_shell(), "");
  env.set("SHELL", "/bin/\xFF");
  std::string account = login_shell();
  env.unset("SHELL");
  EXPECT_EQ(login_shell(), account);
  EXPECT_FALSE(account.empty());
  EXPECT_TRUE(fs::exists(account)) << account;  // the account's shell, or /bin/sh

  // Without SHELL a session starts the account's shell.
  start();
  auto id = spawn();
  run(id, "ps -o args= -p $$ > who.txt");
  EXPECT_EQ(file("who.txt"), account + " -l\n");
}

TEST_F(PtySessions, WritesReachTheShellUnchangedAndResizeIsSeen) {
  start();
  auto id = spawn();
  // Readline reads the terminal's size and writes it back before each
  // prompt; resizing only at the prompt keeps this test apart from that race
  // (the next test covers it).
  auto run_to_prompt = [&](const std::string& command) {
    run(id, command);
    ASSERT_TRUE(events.wait_output_after(id, "MARK" + std::to_string(markers_) + "END", "READY> "))
        << events.output(id);
  };
  run_to_prompt("PS1='READY> '");
  run_to_prompt("stty size > size0.txt");
  EXPECT_EQ(file("size0.txt"), "24 80\n");

  ASSERT_TRUE(pty->resize(id, 33, 101));
  run_to_prompt("stty size > size1.txt");
  EXPECT_EQ(file("size1.txt"), "33 101\n");

  // Zero is a size too (unknown); the session keeps working.
  ASSERT_TRUE(pty->resize(id, 0, 0));
  run_to_prompt("stty size > size2.txt");
  EXPECT_EQ(file("size2.txt"), "0 0\n");
  ASSERT_TRUE(pty->resize(id, 65535, 65535));
  run_to_prompt("stty size > size3.txt");
  EXPECT_EQ(file("size3.txt"), "65535 65535\n");

  // Leading spaces and non-ASCII text arrive as typed.
  run(id, "   printf '%s\\n' 'grüße ✓' > typed.txt");
  EXPECT_EQ(file("typed.txt"), "grüße ✓\n");
}

TEST_F(PtySessions, AResizeWrittenBackByTheShellIsRestored) {
  start();
  auto id = spawn();
  ASSERT_TRUE(pty->resize(id, 30, 90));
  // What readline does before each prompt, slowed down: read the size, and
  // write it back after the window has resized the terminal.
  type(id, "s=$(stty size); echo GOT\"\"SIZE; sleep 1; stty rows ${s% *} cols ${s#* }; echo PUT\"\"BACK");
  ASSERT_TRUE(events.wait_output(id, "GOTSIZE")) << events.output(id);
  ASSERT_TRUE(pty->resize(id, 40, 120));
  ASSERT_TRUE(events.wait_output(id, "PUTBACK")) << events.output(id);
  run(id, "stty size > size.txt");
  EXPECT_EQ(file("size.txt"), "40 120\n");
}

TEST_F(PtySessions, AtMostFiveSessionsAndIdsAreNeverReused) {
  start();
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(spawn());
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));

  auto sixth = pty->spawn();
  ASSERT_FALSE(sixth);
  EXPECT_EQ(sixth.error(), "terminal limit reached (5 sessions)");

  pty->close(3);
  // The limit did not use an id; the closed one is not handed out again.
  auto next = pty->spawn();
  ASSERT_TRUE(next) << next.error();
  EXPECT_EQ(*next, 6u);

  // A failed start still uses up its id.
  env.set("SHELL", "/nonexistent/shell");
  pty->close(6);
  auto broken = pty->spawn();
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "No such file or directory (os error 2)");
  env.set("SHELL", "/bin/bash");
  auto after = pty->spawn();
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(*after, 8u);

  // The others were untouched by all this.
  for (std::uint32_t id : {1u, 2u, 4u, 5u}) run(id, "true");
}

TEST_F(PtySessions, RefusesToStartWhenTurnedOffOrWithoutWorkspace) {
  start();
  auto running = spawn();

  {
    std::lock_guard lock(config.mutex());
    config.locked().terminalEnabled = false;
  }
  auto off = pty->spawn();
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error(), "terminal is disabled in settings");

  struct Case {
    std::optional<std::string> dir;
  };
  for (const auto& dir : {std::optional<std::string>(), std::optional<std::string>((workspace / "missing").string())}) {
    {
      std::lock_guard lock(config.mutex());
      config.locked().terminalEnabled = true;
      config.locked().workspaceDir = dir;
    }
    auto none = pty->spawn();
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "no workspace folder set");
  }
  EXPECT_EQ(pty->session_count(), 1u);
  run(running, "true");
}

TEST_F(PtySessions, CharacterSplitAcrossReadsArrivesWhole) {
  start();
  auto id = spawn();
  // The pause makes the reader see the first two bytes of the euro sign on
  // their own; invalid bytes still become U+FFFD.
  run(id, "printf 'A\\342\\202'; sleep 0.4; printf '\\254B|x\\377y\\n'");
  auto out = events.output(id);
  EXPECT_NE(out.find("A€B|x\xEF\xBF\xBDy"), std::string::npos) << out;
  EXPECT_EQ(out.find("A\xEF\xBF\xBD"), std::string::npos) << out;
}

TEST_F(PtySessions, ClosingEndsTheShellsInputAndSendsExit) {
  // The grace period outlasts the wait: the shell must end on its input.
  start(PtyOptions{.hangup_grace = 600s});
  for (const char* shell : {"/bin/bash", "/usr/bin/zsh", "/bin/sh"}) {
    if (!fs::exists(shell)) continue;
    SCOPED_TRACE(shell);
    env.set("SHELL", shell);
    auto id = spawn();
    // Wait for the line editor's prompt, so the shell reads its input the way
    // it does when the user closes the tab.
    type(id, "PS1='RE''ADY> '");
    ASSERT_TRUE(events.wait_output(id, "READY> ")) << events.output(id);
    pty->close(id);
    EXPECT_EQ(pty->session_count(), 0u);
    ASSERT_TRUE(events.wait_exit(id, 30s)) << events.output(id);
    EXPECT_EQ(events.exit_count(id), 1);
    // Closing again, or an id never used, changes nothing.
    pty->close(id);
    pty->close(12345);
  }
}

TEST_F(PtySessions, ClosedProgramIgnoringEndOfInputIsHungUp) {
  start(PtyOptions{.hangup_grace = 300ms});
  auto id = spawn();
  run(id, "echo $$ > pid.txt");
  pid_t shell = std::stoi(file("pid.txt"));
  // sleep ignores the line feed and end-of-file that closing sends.
  type(id, "exec sleep 600");
  pty->close(id);
  ASSERT_TRUE(events.wait_exit(id));
  EXPECT_TRUE(process_gone(shell, 20s));
}

TEST_F(PtySessions, CloseAllSessionsEndsEveryShell) {
  start();
  std::vector<std::uint32_t> ids = {spawn(), spawn(), spawn()};
  for (auto id : ids) run(id, "true");
  pty->close_all_sessions();
  EXPECT_EQ(pty->session_count(), 0u);
  for (auto id : ids) {
    EXPECT_TRUE(events.wait_exit(id)) << id;
    EXPECT_EQ(events.exit_count(id), 1);
  }
  // Five fresh ones fit again.
  for (int i = 0; i < 5; ++i) spawn();
}

TEST_F(PtySessions, ClosedSessionsLastWordsStillArrive) {
  start(PtyOptions{.hangup_grace = 10s});
  auto id = spawn();
  run(id, "true");
  // A program still at work when its session is closed: what it writes
  // after the session left the table still reaches the page, then the exit
  // (on the end of input, or the hang-up at the latest).
  type(id, "sleep 1; echo GOOD\"\"BYE");
  pty->close(id);
  EXPECT_TRUE(events.wait_output(id, "GOODBYE")) << events.output(id);
  ASSERT_TRUE(events.wait_exit(id));
  EXPECT_EQ(events.exit_count(id), 1);
}

// The two limits on how long a session outlives its shell's end of input or
// its shell, with the defaults: a closed program that ignores the end of its
// input is hung up 3 s after the close; a shell that exited while a
// background job keeps writing to the terminal ends its session 2 s later.
TEST_F(PtySessions, SessionsEndAtTheirLimitsAndNoSooner) {
  struct Case {
    const char* name;
    const char* prepare;  // run in the shell first
    bool close;           // close the session; otherwise type "exit"
    std::chrono::milliseconds limit;
  };
  const Case cases[] = {
      {"program ignoring end of input", nullptr, true, 3000ms},
      {"background job holding the terminal",
       "(while :; do echo tick; sleep 0.1; done) & echo $! > job.txt", false, 2000ms},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto id = spawn();
    run(id, "echo $$ > pid.txt");
    pid_t shell = std::stoi(file("pid.txt"));
    if (c.prepare) run(id, c.prepare);
    auto t0 = std::chrono::steady_clock::now();
    if (c.close) {
      // sleep ignores the line feed and end-of-file that closing sends.
      type(id, "exec sleep 600");
      t0 = std::chrono::steady_clock::now();
      pty->close(id);
    } else {
      type(id, "exit");
    }
    ASSERT_TRUE(events.wait_exit(id, 30s));
    auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_GE(took, c.limit - 100ms);
    EXPECT_TRUE(process_gone(shell, 20s));
    if (!c.close) {
      // The job is the user's: it outlives the session, as in any terminal.
      pid_t job = std::stoi(file("job.txt"));
      EXPECT_EQ(::kill(job, 0), 0);
      ::kill(job, SIGKILL);
    }
  }
}

TEST_F(PtySessions, EndingHangsUpEveryTerminalAndKillsWhatIgnoresIt) {
  start(PtyOptions{.hangup_grace = 600s});
  auto at_prompt = spawn();
  auto deaf = spawn();
  auto closed = spawn();
  std::vector<pid_t> shells;
  for (auto id : {at_prompt, deaf, closed}) {
    run(id, "echo $$ > pid.txt");
    shells.push_back(std::stoi(file("pid.txt")));
  }
  // One ignores the hang-up itself, one was closed and ignores its input.
  type(deaf, "exec sh -c 'trap \"\" HUP; while :; do sleep 1; done'");
  type(closed, "exec sleep 600");
  std::this_thread::sleep_for(300ms);
  pty->close(closed);

  auto t0 = std::chrono::steady_clock::now();
  pty->end_all(300ms);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  for (pid_t pid : shells) EXPECT_TRUE(process_gone(pid, 2s)) << pid;
  auto refused = pty->spawn();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Tallyleaf is closing");
}

TEST_F(PtySessions, FloodWaitsForAcknowledgementAndCtrlCStillWorks) {
  const PtyOptions options{.high_watermark = 64 * 1024, .low_watermark = 16 * 1024};
  start(options);
  auto id = spawn();
  run(id, "true");
  type(id, "yes");
  expect_paced(events, id, options, 2 * 4096 + 4096, options.low_watermark);

  // Under a page that keeps up, Ctrl+C stops it and the shell answers.
  auto* state = pty.get();
  events.set_ack([state](std::uint32_t i, std::uint64_t n) { state->ack(i, n); });
  pty->ack(id, events.bytes(id));
  ASSERT_TRUE(pty->write(id, "\x03"));
  run(id, "true");
  events.set_ack(nullptr);
}

TEST_F(PtySessions, LargeWritesNeverBlockAndArriveInOrder) {
  start();
  auto stuck = spawn();
  auto other = spawn();
  run(stuck, "true");
  // A program that does not read its input: the terminal takes a few KB, the
  // rest waits in the session's queue and the call returns at once.
  type(stuck, "sleep 600");
  std::string huge(8 << 20, 'x');
  auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(pty->write(stuck, huge));
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
  run(other, "true");

  // A reader gets every byte, in order.
  run(other, "stty raw -echo");
  std::string payload;
  for (int i = 0; payload.size() < 1'000'000; ++i) payload += std::to_string(i) + ",";
  payload.resize(1'000'000);
  type(other, "head -c 1000000 > big.txt; stty sane; echo G\"\"OT");
  ASSERT_TRUE(pty->write(other, payload));
  ASSERT_TRUE(events.wait_output(other, "GOT", 60s));
  EXPECT_TRUE(file("big.txt") == payload);
}

TEST_F(PtySessions, NoZombiesOrDescriptorLeaksOverManyCycles) {
  const auto fds_before = open_fd_count();
  // A shell closed before it is ready misses the end of input and is hung up
  // after the grace period, so half the cycles take that road.
  start(PtyOptions{.hangup_grace = 100ms});
  for (int i = 0; i < 200; ++i) {
    auto id = spawn();
    if (i % 2) type(id, "exit");
    else pty->close(id);
    ASSERT_TRUE(events.wait_exit(id)) << "cycle " << i;
  }
  EXPECT_EQ(events.exits().size(), 200u);
  pty.reset();
  EXPECT_EQ(open_fd_count(), fds_before);
  EXPECT_TRUE(children().empty()) << children().size() << " children left";
}

// Reads a streamed session's pipe the way the window does, into a recorder
// of its own, so output that came as events instead would show up apart.
class PipeReader {
 public:
  PipeReader(Recorder& into, std::uint32_t id, int fd)
      : thread_([this, &into, id, fd] {
          std::string buf(64 * 1024, '\0');
          while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            ssize_t n = ::read(fd, buf.data(), buf.size());
            if (n > 0) into.emit("pty-output", Json{{"id", id}, {"chunk", buf.substr(0, static_cast<std::size_t>(n))}});
            if (n == 0) break;
          }
        }) {}
  ~PipeReader() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class StreamedSessions : public PtySessions {
 protected:
  void start_streamed(PtyOptions options = {}) {
    start(options);
    pty->set_stream_sink([this](std::uint32_t id, UniqueFd reader) { readers[id] = std::move(reader); });
  }
  // Like run(), with the output read from the session's pipe.
  void run_streamed(std::uint32_t id, const std::string& command) {
    const std::string n = std::to_string(++markers_);
    type(id, command + "; echo MARK\"\"" + n + "END");
    ASSERT_TRUE(streamed.wait_output(id, "MARK" + n + "END")) << streamed.output(id);
  }

  std::map<std::uint32_t, UniqueFd> readers;
  Recorder streamed;
};

TEST_F(StreamedSessions, OutputComesThroughThePipeWholeAndEndsBeforeExit) {
  start_streamed();
  auto id = spawn();
  ASSERT_TRUE(readers.count(id));
  int fd = readers[id].get();
  auto reader = std::make_unique<PipeReader>(streamed, id, fd);
  auto* state = pty.get();
  streamed.set_ack([state](std::uint32_t i, std::uint64_t n) { state->ack(i, n); });

  // The same UTF-8 rules as events: a character split across reads arrives
  // whole, an invalid byte becomes U+FFFD.
  run_streamed(id, "printf 'A\\342\\202'; sleep 0.4; printf '\\254B|x\\377y\\n'");
  EXPECT_NE(streamed.output(id).find("A€B|x\xEF\xBF\xBDy"), std::string::npos) << streamed.output(id);
  // A flood is paced by the acknowledgements and arrives complete.
  run_streamed(id, "seq 1 200000 | tail -n 1");
  run_streamed(id, "seq 1 300000");
  EXPECT_NE(streamed.output(id).find("\r\n299999\r\n300000\r\n"), std::string::npos);
  EXPECT_EQ(events.output(id), "");

  type(id, "exit");
  ASSERT_TRUE(events.wait_exit(id));
  // By the time pty-exit is sent the pipe has ended: once drained, it reads
  // as its end, never as "nothing yet".
  reader.reset();
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) {
  }
  EXPECT_EQ(n, 0) << "errno " << errno;
  streamed.set_ack(nullptr);
}

TEST_F(StreamedSessions, UnacknowledgedOutputWaitsAndAGoneReaderFreesTheShell) {
  const PtyOptions options{
      .high_watermark = 64 * 1024, .low_watermark = 16 * 1024, .streamed_low_watermark = 48 * 1024};
  start_streamed(options);
  auto id = spawn();
  auto reader = std::make_unique<PipeReader>(streamed, id, readers[id].get());
  run_streamed(id, "true");
  const auto before = streamed.bytes(id);
  pty->ack(id, before);
  type(id, "yes");
  expect_paced(streamed, id, options, 64 * 1024 + 4096, options.streamed_low_watermark, before);

  // The page goes away mid-flood: its output is dropped, and the shell is
  // neither stuck nor is the program ended by a broken pipe.
  reader.reset();
  readers.erase(id);
  ASSERT_TRUE(pty->write(id, "\x03"));
  type(id, "touch after.txt");
  auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!fs::exists(workspace.path() / "after.txt") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(fs::exists(workspace.path() / "after.txt"));
}

}  // namespace
}  // namespace tl::testing
