// Terminal output throughput: `cat` of a large file in a session of the real
// tallyleaf-core (bytes delivered as pty-output per second, acknowledged as a
// page would), against a bare read loop on a pseudo-terminal running the same
// `cat` (the physical limit). Also the time from Ctrl+C under `yes` until the
// shell's prompt is back.
//
//   terminal_throughput_bench [megabytes=100]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "bench/lib/report.h"
#include "terminal/pty_process.h"

extern char** environ;

namespace {

constexpr int kRounds = 3;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// CPU seconds (user + system) used by this process, or its reaped children.
double cpu(int who) {
  // Zeroed first, so a failed getrusage yields 0 rather than garbage.
  rusage ru{};
  getrusage(who, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
         static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

void make_file(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  // The characters run from '!' (33) up to 'z' (122). They include a double quote at i = 13 and a
  // backslash at i = 47, which JSON must escape, so each line also exercises the unescaping in
  // count_output.
  for (int i = 0; i < 79; ++i) line.push_back(static_cast<char>('!' + (i * 7) % 90));
  line.push_back('\n');
  // Writes whole 80-byte lines, so the file can run slightly over: 1 MB (1,048,576 bytes) becomes
  // 13,108 lines, or 1,048,640 bytes.
  for (std::size_t written = 0; written < bytes; written += line.size()) out << line;
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string line;
  std::getline(in, line);
  return line + "\n";
}

std::vector<std::string> environment(const std::vector<std::pair<std::string, std::string>>& set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The '=' belongs to the comparison, so that replacing HOME leaves a variable such as HOMEPAGE
    // alone. Replaced entries are dropped here and appended below, which avoids two entries for
    // one name.
    for (const auto& [k, v] : set) replaced |= entry.starts_with(k + "=");
    if (!replaced) env.push_back(entry);
  }
  for (const auto& [k, v] : set) env.push_back(k + "=" + v);
  return env;
}

// The physical limit: read everything `cat` writes to a pseudo-terminal.
double bare_rate(const fs::path& file, std::size_t* total) {
  auto child = tl::spawn_on_pty(tl::PtyCommand{"cat", {file.string()}, file.parent_path(), environment({})},
                                tl::PtySize{24, 80});
  if (!child) throw std::runtime_error(child.error());
  std::vector<char> buf(1 << 16);
  std::size_t bytes = 0;
  auto t0 = Clock::now();
  for (;;) {
    ssize_t n = ::read(child->master, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    // On Linux, reading the master fails with EIO once the other side is closed, so an error ends
    // the loop just as end of file does.
    if (n <= 0) break;
    bytes += static_cast<std::size_t>(n);
  }
  auto t1 = Clock::now();
  ::close(child->master);
  int status;
  // Reaping cat here is what makes its CPU time appear under RUSAGE_CHILDREN, which main reads
  // before and after this call. It comes after t1, so the wait is not part of the rate.
  waitpid(child->pid, &status, 0);
  *total = bytes;
  return static_cast<double>(bytes) / seconds(t1 - t0);
}

// tallyleaf-core over its pipes, one JSON object per line.
class Host {
 public:
  explicit Host(const std::vector<std::string>& env) {
    int in[2], out[2];
    // Close-on-exec keeps this program's pipe ends out of the child; the dup2 copies on 0 and 1 do
    // not inherit the flag. If the host held in[1] itself, closing in_ would never give it end of
    // file on its input.
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    // TALLYLEAF_CORE_HOST runs another build's host (before and after a change).
    const char* other = std::getenv("TALLYLEAF_CORE_HOST");
    // A variable that is set but empty counts as not set.
    std::string bin = other && *other ? other : TALLYLEAF_CORE_HOST_PATH;
    char* argv[] = {bin.data(), nullptr};
    std::vector<std::string> strings = env;
    std::vector<char*> envp;
    // envp only points into strings, so that vector must stay alive and unchanged until
    // posix_spawn returns.
    for (auto& s : strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    if (posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data()) != 0)
      throw std::runtime_error("cannot start " + bin);
    // The child's ends are closed here as well: while out[1] stayed open in this process, reading
    // out_ could never reach end of file after the host exits.
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  // Closing the input first gives the host end of file; waitpid then blocks, with no time limit,
  // until the host has exited. The output pipe stays open until then, so the host can still write
  // while it shuts down.
  ~Host() {
    ::close(in_);
    int status;
    waitpid(pid_, &status, 0);
    ::close(out_);
  }

  // Each message uses up an id, even when nobody waits for its answer. A pipe may take just part
  // of a line, so the loop continues from off; a failed write throws.
  void send(const std::string& cmd, const tl::Json& args) {
    std::string line = tl::Json{{"id", next_id_++}, {"cmd", cmd}, {"args", args}}.dump() + "\n";
    for (std::size_t off = 0; off < line.size();) {
      ssize_t n = ::write(in_, line.data() + off, line.size() - off);
      if (n <= 0) throw std::runtime_error("write to tallyleaf-core failed");
      off += static_cast<std::size_t>(n);
    }
  }

  // The next line, parsed; nullopt once the deadline passes. Output events
  // are counted on the fly rather than parsed, so the reading side costs as
  // little as it can and the figure is the core's.
  std::optional<tl::Json> next(Clock::time_point deadline) {
    for (;;) {
      // Lines already handled are skipped by moving pos_, and the buffer is trimmed once no full
      // line is left. A read that brings many lines thus costs one move of the remainder, not one
      // per line.
      auto nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        std::string_view line = std::string_view(buffer_).substr(pos_, nl - pos_);
        pos_ = nl + 1;
        // A null value means that an output event was counted. It differs from nullopt, so
        // pump_until goes on and tests its condition again.
        if (count_output(line)) return tl::Json();
        return tl::Json::parse(line);
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      auto now = Clock::now();
      if (now >= deadline) return std::nullopt;
      pollfd p{out_, POLLIN, 0};
      // Rounded up by one: with 0.4 ms left the cast gives 0, and poll would return at once and
      // spin until the deadline.
      int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count()) + 1;
      // A timeout or an interrupted poll goes back to the deadline test above.
      if (::poll(&p, 1, ms) <= 0) continue;
      std::size_t old = buffer_.size();
      buffer_.resize(old + (1 << 16));
      ssize_t n = ::read(out_, buffer_.data() + old, 1 << 16);
      buffer_.resize(old + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
      // End of file and read errors also give nullopt, so callers cannot tell a host that has gone
      // from a deadline that passed.
      if (n <= 0) return std::nullopt;
    }
  }

  tl::Json call(const std::string& cmd, const tl::Json& args = tl::Json::object()) {
    // Taken before send, which advances the counter. Lines that arrive ahead of the answer go to
    // handle_event, so a pty-exit among them is not lost; answers to other ids are ignored there.
    int id = next_id_;
    send(cmd, args);
    auto deadline = Clock::now() + std::chrono::seconds(30);
    while (auto line = next(deadline)) {
      if (line->is_object() && line->contains("id") && (*line)["id"] == id) {
        if (line->contains("err")) throw std::runtime_error(cmd + ": " + (*line)["err"].get<std::string>());
        return (*line)["ok"];
      }
      handle_event(*line);
    }
    throw std::runtime_error("no answer to " + cmd);
  }

  // {"event":"pty-output","payload":{"chunk":"...","id":N}}: counts the
  // chunk's bytes (escapes decoded), keeps the recent text, acknowledges in
  // batches as the page does.
  bool count_output(std::string_view line) {
    // Matched byte for byte, so it depends on the order of keys and the spacing the host writes.
    // An output event in another shape would be parsed as ordinary JSON and left out of
    // output_bytes.
    static constexpr std::string_view head = R"({"event":"pty-output","payload":{"chunk":")";
    if (!line.starts_with(head)) return false;
    std::size_t i = head.size(), bytes = 0;
    // Searching from the end avoids scanning a long chunk. The same characters inside the chunk
    // could not match, since their quotes would be escaped.
    const std::size_t end = line.rfind("\",\"id\":");
    std::string_view escaped = line.substr(i, end - i);
    if (keep_tail) {
      tail.append(escaped);  // escaped text is good enough to find markers in
      if (tail.size() > 4096) tail.erase(0, tail.size() - 4096);
    }
    for (std::size_t k = 0; k < escaped.size();) {
      std::size_t bs = escaped.find('\\', k);
      if (bs == std::string_view::npos) {
        bytes += escaped.size() - k;
        break;
      }
      bytes += bs - k;
      char e = escaped[bs + 1];
      if (e != 'u') {
        ++bytes;
        k = bs + 2;
        continue;
      }
      unsigned cp = static_cast<unsigned>(std::stoul(std::string(escaped.substr(bs + 2, 4)), nullptr, 16));
      k = bs + 6;
      // The first half's six characters are already skipped; this skips the second half's six and
      // counts the pair as the four bytes it takes in UTF-8.
      if (cp >= 0xD800 && cp <= 0xDBFF) k += 6, bytes += 4;  // a surrogate pair
      else bytes += cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    }
    i = end;
    auto id_at = line.find("\"id\":", i);
    // stoul stops at the first character that is not a digit, so the closing braces do no harm.
    std::uint32_t id = static_cast<std::uint32_t>(std::stoul(std::string(line.substr(id_at + 5))));
    output_bytes += bytes;
    unacked_ += bytes;
    // Less than 64 KiB stays in unacked_ until more output arrives or flush_ack sends it. The
    // counter is shared by all sessions, and the acknowledgement goes to the session of the latest
    // chunk.
    if (unacked_ >= 64 * 1024) {
      send("pty_ack", {{"id", id}, {"bytes", unacked_}});
      unacked_ = 0;
    }
    return true;
  }

  void handle_event(const tl::Json& line) {
    // The session's id is not compared, so an exit of any session sets the flag; main clears it in
    // each round before it waits.
    if (line.is_object() && line.contains("event") && line["event"] == "pty-exit") exited = true;
  }
  // CPU seconds of the host itself, and of its reaped children (the shells).
  std::pair<double, double> cpu() const {
    std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), {});
    // The process name in parentheses may itself contain spaces or parentheses, so splitting
    // starts after the last ')'. Element 0 is then the state, 11 and 12 are the process's user and
    // system ticks, and 13 and 14 those of its reaped children.
    std::istringstream rest(stat.substr(stat.rfind(')') + 2));
    std::vector<std::string> f((std::istream_iterator<std::string>(rest)), {});
    double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return {(std::stod(f[11]) + std::stod(f[12])) / tick, (std::stod(f[13]) + std::stod(f[14])) / tick};
  }

  // Sends what is left below the batch size, so that the next measurement starts with nothing
  // outstanding.
  void flush_ack(std::uint32_t id) {
    if (unacked_) send("pty_ack", {{"id", id}, {"bytes", unacked_}});
    unacked_ = 0;
  }

  // Reads events until `done` holds; false on timeout.
  template <class F>
  bool pump_until(F done, std::chrono::seconds timeout = std::chrono::seconds(120)) {
    auto deadline = Clock::now() + timeout;
    // The condition is tested before each read, so one that already holds returns without waiting.
    // False can also mean that the host closed its output.
    while (!done()) {
      auto line = next(deadline);
      if (!line) return false;
      handle_event(*line);
    }
    return true;
  }

  std::size_t output_bytes = 0;
  // Switched off during the measured cat, so that copying text into tail does not slow the reader.
  bool keep_tail = true;
  std::string tail;
  bool exited = false;

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  int next_id_ = 1;
  std::string buffer_;
  // Start of the first line in buffer_ that has not been handed out.
  std::size_t pos_ = 0;
  std::uint64_t unacked_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  // Without this, writing to a host that has died would kill the program. Now write fails, send
  // throws, and the temporary directory is still removed at the end.
  signal(SIGPIPE, SIG_IGN);
  std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100;
  char tmpl[] = "/tmp/tallyleaf-bench-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  fs::path root = tmpl;
  fs::path ws = root / "workspace";
  fs::create_directories(ws);
  fs::create_directories(root / "home");
  fs::path file = ws / "big.txt";
  make_file(file, megabytes << 20);

  int status = 0;
  try {
    // Held by pointer so that the host can be shut down before the results are printed.
    auto host_ptr = std::make_unique<Host>(environment({{"HOME", (root / "home").string()},
                           {"XDG_CONFIG_HOME", (root / "home" / ".config").string()},
                           {"SHELL", "/bin/sh"}}));
    Host& host = *host_ptr;
    host.call("set_workspace", {{"path", ws.string()}});

    // Alternating rounds, so both sides see the same machine load.
    std::vector<double> bare, core;
    std::size_t bare_bytes = 0, core_bytes = 0;
    double cat_cpu = 0, reader_cpu = 0;
    for (int round = 0; round < kRounds; ++round) {
      double before = cpu(RUSAGE_CHILDREN);
      bare.push_back(bare_rate(file, &bare_bytes));
      cat_cpu += cpu(RUSAGE_CHILDREN) - before;

      auto id = host.call("pty_spawn").get<std::uint32_t>();
      host.exited = false;
      // The terminal echoes the typed line with the two quotes still in it, while the shell joins
      // the halves. READY therefore appears once the command has really run, not when it is merely
      // echoed.
      host.call("pty_write", {{"id", id}, {"data", "echo RE''ADY\r"}});
      if (!host.pump_until([&] { return host.tail.find("READY") != std::string::npos; }))
        throw std::runtime_error("shell did not start");
      host.flush_ack(id);
      // Removes the marker, or the next round's search would find this READY and not wait for its
      // own shell.
      host.tail.clear();
      host.keep_tail = false;
      host.output_bytes = 0;
      auto t0 = Clock::now();
      double self0 = cpu(RUSAGE_SELF);
      // Sent without waiting for the answer, which pump_until reads and ignores. exec puts cat in
      // the shell's place, so the session ends when cat does and pty-exit marks the end of the
      // measurement.
      host.send("pty_write", {{"id", id}, {"data", "exec cat big.txt\r"}});
      if (!host.pump_until([&] { return host.exited; }, std::chrono::seconds(600)))
        throw std::runtime_error("cat did not finish");
      core.push_back(static_cast<double>(host.output_bytes) / seconds(Clock::now() - t0));
      reader_cpu += cpu(RUSAGE_SELF) - self0;
      core_bytes = host.output_bytes;
      host.keep_tail = true;
    }

    // Ctrl+C under yes, with the reader keeping up: until the prompt is back.
    auto sid = host.call("pty_spawn").get<std::uint32_t>();
    // The same quoting trick as for READY: the echoed assignment does not match, the prompt it
    // sets does.
    host.call("pty_write", {{"id", sid}, {"data", "PS1='PR''OMPT> '\r"}});
    host.pump_until([&] { return host.tail.find("PROMPT> ") != std::string::npos; });
    std::vector<double> latencies;
    for (int round = 0; round < 5; ++round) {
      host.call("pty_write", {{"id", sid}, {"data", "yes\r"}});
      std::size_t start = host.output_bytes;
      // Waits for more than 4 MiB of new output, so that yes is in full flow when it is
      // interrupted.
      host.pump_until([&] { return host.output_bytes > start + (4u << 20); });
      // Drops older text before the clock starts, so that a prompt from before the interrupt
      // cannot end the wait.
      host.tail.clear();
      auto c0 = Clock::now();
      // Byte 3 is what a terminal sends for Ctrl+C; the pseudo-terminal turns it into an interrupt
      // for yes.
      host.send("pty_write", {{"id", sid}, {"data", "\x03"}});
      host.pump_until([&] { return host.tail.find("PROMPT> ") != std::string::npos; });
      latencies.push_back(seconds(Clock::now() - c0) * 1000);
    }

    // These are rates, so the best is the largest.
    auto best = [](std::vector<double> v) { return *std::max_element(v.begin(), v.end()); };
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    // The report reads this list by position: index 2 of the five is the median and the last is
    // the maximum.
    std::sort(latencies.begin(), latencies.end());
    // Must come before the reset below: once the host is reaped, its entry under /proc is gone.
    auto [host_cpu, shells_cpu] = host.cpu();
    host_ptr.reset();
    std::printf("file: %zu MB of text; %zu bytes through a bare terminal, %zu as pty-output\n", megabytes,
                bare_bytes, core_bytes);
    std::printf("bare pty read loop:     best %7.1f MB/s, median %7.1f MB/s\n", best(bare) / 1e6, median(bare) / 1e6);
    std::printf("tallyleaf-core session: best %7.1f MB/s, median %7.1f MB/s\n", best(core) / 1e6, median(core) / 1e6);
    std::printf("ratio core/bare:        best %7.2f, median %7.2f  (target >= 0.70)\n", best(core) / best(bare),
                median(core) / median(bare));
    std::printf("CPU time for %d x %zu MB: cat in the bare runs %.2f s; tallyleaf-core %.2f s, its shells (cat, yes) %.2f s;\n"
                "  this program reading tallyleaf-core's output %.2f s\n",
                kRounds, megabytes, cat_cpu, host_cpu, shells_cpu, reader_cpu);
    std::printf("machine: %u cores, load average %s", std::thread::hardware_concurrency(), load_average().c_str());
    std::printf("Ctrl+C under yes until the prompt: median %.1f ms, max %.1f ms (5 rounds)\n",
                latencies[latencies.size() / 2], latencies.back());
    // The bare median goes in as the limit, so the table can set the ratio against the goal.
    bench_report("terminal throughput, tallyleaf-core session", median(core) / 1e6, "MB/s", median(bare) / 1e6,
                 "bare pty read loop", "ratio >= 0.70");
    bench_report("Ctrl+C under yes to the prompt, tallyleaf-core", latencies[latencies.size() / 2], "ms");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "benchmark failed: %s\n", e.what());
    status = 1;
  }
  std::error_code ec;
  // The overload with an error code does not throw on a file system error, so a failed cleanup
  // leaves the exit status as it was.
  fs::remove_all(root, ec);
  return status;
}
